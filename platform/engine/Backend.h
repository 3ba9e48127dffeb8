// What the data layer asks of a database: a table to walk and edit by key, and a statement to run
// with its result. This is the only way the data layer reaches the engine's databases: the table
// files are one implementation, the tables of a PostgreSQL server another.
#pragma once

#include "common/Cursor.h"
#include "common/SqlText.h"
#include "common/TableWriter.h"
// The passwords of the session, which the server backend tries where a server asks for one.
#include "server/Passwords.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Backend
{
public:
    virtual ~Backend() = default;
    // The table named within the database. Throws EngineError.
    virtual std::unique_ptr<Cursor> openTable(const std::string &database, const std::string &table) = 0;
    // Runs sql (one statement) with the named parameters (names without ':', compared without
    // regard to case). Throws EngineError.
    virtual std::unique_ptr<QueryCursor> runQuery(const std::string &database, const std::string &sql,
                                                  const std::map<std::string, Value> &parameters,
                                                  const QueryOptions &options) = 0;
    // Makes the new table that fileName names in the database, to be filled through the writer.
    // Throws EngineError where it exists already.
    virtual std::unique_ptr<TableWriter> makeTable(const std::string &database, const std::string &fileName,
                                                   const std::vector<NewColumn> &columns) = 0;
};

// The backend that serves a database name: a server database where the database map lists the
// directory, else the directory's table files. Throws EngineError for a map it cannot read.
Backend &backendFor(const std::string &database);

// How the database reads SQL: SQLite's dialect for table files, the server's for a server
// database. Throws EngineError for a map it cannot read.
SqlDialect dialectOf(const std::string &database);

// The table files that a file list shows for a server directory ("namen.db" for the table namen),
// nullopt for a directory of table files. Throws EngineError.
std::optional<std::vector<std::string>> serverTableFilesIn(const std::string &directory);

} // namespace engine
