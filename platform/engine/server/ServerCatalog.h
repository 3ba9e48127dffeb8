// The server's catalog, read for a database's tables: which table a file name stands for, the
// tables a directory lists, and the open of one, described once per connection and checked
// against the catalog in the round trip that reads its first record on every later open.
#pragma once

#include "common/Cursor.h"
#include "common/DatabaseMap.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

class ServerConnection;

// The table named like fileName without its extension in the database's schema: the exact name,
// else the only one that differs in case alone. Throws EngineError.
std::string serverTableFor(ServerConnection &connection, const std::string &directory, const std::string &fileName);

// Opens the table named like fileName: a ServerTable where it has a primary key, else (a view, a
// table without one) its rows as a result that can only be browsed. Throws EngineError.
std::unique_ptr<Cursor> openServerTable(const ServerDatabase &database, const std::string &fileName);

// The tables of the database's schema, as the file list names them ("namen.db").
std::vector<std::string> serverTableFiles(const ServerDatabase &database);

} // namespace engine
