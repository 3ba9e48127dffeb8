// Backend: the table files as a backend, and the choice of backend by database name.
#include "Backend.h"

#include "common/DatabaseMap.h"
#include "common/Paths.h"
#include "common/TableReferences.h"
#include "files/QueryResult.h"
#include "files/TableFile.h"
#include "files/TableFileWriter.h"
#include "server/ServerCatalog.h"
#include "server/ServerQuery.h"
#include "server/ServerTableWriter.h"

#include <filesystem>

namespace engine {

namespace {

// The one server database that every table-file reference of sql names by its path (a pick in
// the file list of a server directory writes such a statement), if there is one.
std::optional<ServerDatabase> serverOfAllReferences(const std::string &directory, const std::string &sql)
{
    std::optional<ServerDatabase> server;
    bool other = false;
    rewriteTableReferences(sql, SqlDialect::Sqlite, [&](const TableReference &reference) -> ResolvedReference {
        const std::string referenced = referenceDirectory(directory, reference.file);
        const std::optional<ServerDatabase> database =
            referenced.empty() ? std::nullopt : DatabaseMap::current().serverFor(referenced);
        if (!database || (server && !database->sameDatabase(*server)))
            other = true;
        else if (!server)
            server = database;
        return {};
    });
    return other ? std::nullopt : server;
}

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
        if (const std::optional<ServerDatabase> server = serverOfAllReferences(directory, sql))
            return ServerQuery::run(*server, sql, parameters, options);
        return QueryResult::run(directory, sql, parameters, options);
    }

    std::unique_ptr<TableWriter> makeTable(const std::string &directory, const std::string &fileName,
                                           const std::vector<NewColumn> &columns) override
    {
        const std::string native = resolvePath(directory);
        std::error_code error;
        if (!std::filesystem::is_directory(native, error))
            throw EngineError(FileMissingCode, problem::DirectoryMissing{directory});
        return std::make_unique<TableFileWriter>((std::filesystem::path(native) / resolveFileName(native, fileName)).string(),
                                                 columns);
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

    std::unique_ptr<TableWriter> makeTable(const std::string &directory, const std::string &fileName,
                                           const std::vector<NewColumn> &columns) override
    {
        return std::make_unique<ServerTableWriter>(database(directory), fileName, columns);
    }

private:
    static ServerDatabase database(const std::string &directory)
    {
        std::optional<ServerDatabase> database = DatabaseMap::current().serverFor(directory);
        if (!database)
            throw EngineError(FileMissingCode, problem::DirectoryMissing{directory});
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

SqlDialect dialectOf(const std::string &database)
{
    return DatabaseMap::current().serverFor(database) ? SqlDialect::Server : SqlDialect::Sqlite;
}

std::optional<std::vector<std::string>> serverTableFilesIn(const std::string &directory)
{
    const std::optional<ServerDatabase> database = DatabaseMap::current().serverFor(directory);
    if (!database)
        return std::nullopt;
    return serverTableFiles(*database);
}

} // namespace engine
