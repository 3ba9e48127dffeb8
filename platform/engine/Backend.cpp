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

// Where the table-file references of sql lie, each by its path or, without one, in the query's
// directory: all in table files, all in one server database, or no reference there or no one
// place (the query's own directory decides then). A pick in the file list of another directory
// writes a statement of one reference by its full path, whichever directory the query runs in.
struct ReferencesPlace
{
    // Own is what a default-made result carries, so each bare return of {} in placeOfReferences
    // leaves the choice to the query's own directory; server is filled only together with Server.
    enum Kind { Own, TableFiles, Server } kind = Own;
    std::optional<ServerDatabase> server;
};

// Uses the rewriting pass only to visit the references: its returned text is dropped and the
// callers run sql as they got it.
ReferencesPlace placeOfReferences(const std::string &directory, const std::string &sql)
{
    bool files = false;
    bool other = false;
    std::optional<ServerDatabase> server;
    rewriteTableReferences(sql, SqlDialect::Sqlite, [&](const TableReference &reference) -> ResolvedReference {
        std::string referenced = referenceDirectory(directory, reference.file);
        if (referenced.empty())
            referenced = directory;
        // The first server found is remembered and later ones are compared with it: references to
        // A, A and B leave server at A and set other at the third.
        const std::optional<ServerDatabase> database = DatabaseMap::current().serverFor(referenced);
        if (!database)
            files = true;
        else if (server && !database->sameDatabase(*server))
            other = true;
        else if (!server)
            server = database;
        return {};
    });
    // A mixture has no single place: one table file joined with one server table gives Own, as do
    // two different servers.
    if (other || (files && server))
        return {};
    if (files)
        return {ReferencesPlace::TableFiles, std::nullopt};
    if (server)
        return {ReferencesPlace::Server, server};
    return {};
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
        // The references outweigh the directory: a query started in a directory of table files
        // still runs on the server when all its references lie in one server database.
        const ReferencesPlace place = placeOfReferences(directory, sql);
        if (place.kind == ReferencesPlace::Server)
            return ServerQuery::run(*place.server, sql, parameters, options);
        return QueryResult::run(directory, sql, parameters, options);
    }

    std::unique_ptr<TableWriter> makeTable(const std::string &directory, const std::string &fileName,
                                           const std::vector<NewColumn> &columns) override
    {
        const std::string native = resolvePath(directory);
        // With an error code the check does not throw, so a path that cannot be examined is
        // reported like a missing directory, under the name the caller gave.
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
        const ReferencesPlace place = placeOfReferences(directory, sql);
        // The mirror of TableFiles::runQuery: references that all lie in table files send the
        // statement to SQLite although this directory belongs to a server.
        if (place.kind == ReferencesPlace::TableFiles)
            return QueryResult::run(directory, sql, parameters, options);
        // The directory must be in the map even where the statement then runs on another server,
        // since database() throws otherwise. Where both are the same database, own is used,
        // because it carries the directory as the caller wrote it.
        const ServerDatabase own = database(directory);
        const bool elsewhere = place.kind == ReferencesPlace::Server && !place.server->sameDatabase(own);
        return ServerQuery::run(elsewhere ? *place.server : own, sql, parameters, options);
    }

    std::unique_ptr<TableWriter> makeTable(const std::string &directory, const std::string &fileName,
                                           const std::vector<NewColumn> &columns) override
    {
        return std::make_unique<ServerTableWriter>(database(directory), fileName, columns);
    }

private:
    // Asks the current map anew for each call, so a directory that has left the map since
    // backendFor chose this backend ends in DirectoryMissing. The directory is replaced in the
    // local copy only.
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

// Both backends are made at the first call and last until the program ends; callers hold a
// reference and must not destroy it. The cast gives both branches the common type Backend, since
// neither class converts to the other.
Backend &backendFor(const std::string &database)
{
    static TableFiles tableFiles;
    static ServerDatabases serverDatabases;
    return DatabaseMap::current().serverFor(database) ? static_cast<Backend &>(serverDatabases) : tableFiles;
}

// Makes the same map lookup as backendFor, so the two agree while the map stays the same. It goes
// by the database name alone and does not see where a statement's references lie.
SqlDialect dialectOf(const std::string &database)
{
    return DatabaseMap::current().serverFor(database) ? SqlDialect::Server : SqlDialect::Sqlite;
}

// The caller must tell nullopt from an empty list: nullopt means that the map names no server for
// the directory, while a list, even an empty one, is a server's answer.
std::optional<std::vector<std::string>> serverTableFilesIn(const std::string &directory)
{
    const std::optional<ServerDatabase> database = DatabaseMap::current().serverFor(directory);
    if (!database)
        return std::nullopt;
    return serverTableFiles(*database);
}

} // namespace engine
