// Backend: the table files as a backend, and the choice of backend by database name.
#include "Backend.h"

#include "DatabaseMap.h"
#include "QueryResult.h"
#include "ServerQuery.h"
#include "ServerTable.h"
#include "TableFile.h"

namespace engine {

namespace {

class TableFiles : public Backend
{
public:
    std::unique_ptr<Cursor> openTable(const std::string &directory, const std::string &fileName) override
    {
        return std::make_unique<TableFile>(directory, fileName);
    }

    std::unique_ptr<QueryCursor> runQuery(const std::string &directory, const std::string &sql,
                                          const std::map<std::string, Value> &parameters,
                                          const QueryOptions &options) override
    {
        return QueryResult::run(directory, sql, parameters, options);
    }
};

// The directories that the database map gives a server.
class ServerDatabases : public Backend
{
public:
    std::unique_ptr<Cursor> openTable(const std::string &directory, const std::string &fileName) override
    {
        return openServerTable(database(directory), fileName);
    }

    std::unique_ptr<QueryCursor> runQuery(const std::string &directory, const std::string &sql,
                                          const std::map<std::string, Value> &parameters,
                                          const QueryOptions &options) override
    {
        return ServerQuery::run(database(directory), sql, parameters, options);
    }

private:
    static ServerDatabase database(const std::string &directory)
    {
        std::optional<ServerDatabase> database = DatabaseMap::current().serverFor(directory);
        if (!database)
            throw EngineError(FileMissingCode, Problem::DirectoryMissing, {directory});
        database->directory = directory;
        return *database;
    }
};

} // namespace

Backend &backendFor(const std::string &database)
{
    static TableFiles tableFiles;
    static ServerDatabases serverDatabases;
    return DatabaseMap::current().serverFor(database) ? static_cast<Backend &>(serverDatabases) : tableFiles;
}

std::optional<std::vector<std::string>> serverTableFilesIn(const std::string &directory)
{
    const std::optional<ServerDatabase> database = DatabaseMap::current().serverFor(directory);
    if (!database)
        return std::nullopt;
    return serverTableFiles(*database);
}

} // namespace engine
