// What the data layer asks of a database: a table to walk and edit by key, and a statement to run
// with its result. This is the only way the data layer reaches the engine's databases: the table
// files are one implementation, the tables of a PostgreSQL server another.
#pragma once

#include "Cursor.h"
#include "SqlText.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// A statement's result: its rows as a cursor, or, for a statement that returns none, what it did.
class QueryCursor : public Cursor
{
public:
    // False for a statement that returns no rows at all (it has been carried out).
    virtual bool hasResultSet() const = 0;
    // Rows that a statement changing data changed; -1 where it changed none.
    virtual std::int64_t rowsAffected() const = 0;
};

struct QueryOptions
{
    // Keep no row that has been read past: for a reader that goes forward once (tablequery).
    bool forwardOnly = false;
    // Bytes of rows kept in memory before the rest goes to a temporary file; 0: the default.
    std::size_t memoryBudget = 0;
};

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
