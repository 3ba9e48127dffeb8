// TableFileReferences: the table files a statement names, found and attached.
#include "files/TableFileReferences.h"

#include "common/DatabaseMap.h"
#include "common/EngineError.h"
#include "common/Paths.h"
#include "common/SqlText.h"
#include "files/Session.h"
#include "files/TableFile.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace engine {

namespace {

bool isAbsolute(const std::string &name)
{
    return hasDriveLetter(name) || (!name.empty() && (name[0] == '/' || name[0] == '\\'));
}

// The native path that name refers to from directory, whether or not a file is there.
fs::path nativePath(const std::string &directory, const std::string &name)
{
    fs::path path;
    if (hasDriveLetter(name)) {
        path = resolvePath(name);
    } else if (isAbsolute(name)) {
        std::string native = name;
        for (char &c : native)
            c = c == '\\' ? '/' : c;
        path = fs::path(native).lexically_normal();
    } else {
        const std::string base = resolvePath(directory);
        std::error_code error;
        if (!fs::is_directory(base, error))
            throw EngineError(FileMissingCode, problem::DirectoryMissing{directory});
        std::string relative = name;
        for (char &c : relative)
            c = c == '\\' ? '/' : c;
        path = (fs::path(base) / relative).lexically_normal();
        // Below the directory, components resolve without regard to case, as below a drive root.
        fs::path resolved = fs::path(base);
        for (const fs::path &part : fs::path(relative).lexically_normal())
            resolved /= resolveFileName(resolved.string(), part.string());
        path = resolved.lexically_normal();
    }
    return path.parent_path() / resolveFileName(path.parent_path().string(), path.filename().string());
}

// Makes an empty table file for CREATE TABLE: SQLite reads a file of no bytes as an empty database.
void makeEmptyFile(const fs::path &path)
{
    std::FILE *file = std::fopen(path.string().c_str(), "wbx");
    if (!file)
        throw EngineError(SQLITE_CANTOPEN, problem::TableFileNotMade{path.string()});
    std::fclose(file);
}

// Throws where a reference names a table file in a directory that is a server database's.
void requireTableFileDirectory(const std::string &directory, const std::string &name)
{
    const std::string referenced = referenceDirectory(directory, name);
    if (!referenced.empty() && DatabaseMap::current().serverFor(referenced))
        throw EngineError(ServerCode, problem::MixedDatabases{name});
}

} // namespace

AttachedSql resolveTableReferences(Session &session, const std::string &directory, const std::string &sql)
{
    AttachedSql resolved;
    auto reference = [&](const TableReference &written) -> ResolvedReference {
        const std::string &name = written.file;
        requireTableFileDirectory(directory, name);
        const fs::path path = nativePath(directory, name);
        const std::string pathText = path.string();
        const FileAtWork named(pathText);
        // A new table takes the name written after the file, else the file's own.
        const std::string newTable = written.table.empty() ? path.stem().string() : written.table;
        std::error_code error;
        if (!fs::is_regular_file(path, error)) {
            if (!written.createTarget) {
                // SQLite would take the file's name for a schema of its own and say so in its terms.
                if (!written.table.empty())
                    throw EngineError(FileMissingCode, problem::TableFileMissing{name});
                return {};
            }
            if (!fs::is_directory(path.parent_path(), error))
                throw EngineError(FileMissingCode, problem::DirectoryMissing{path.parent_path().string()});
            makeEmptyFile(path);
            resolved.createdFiles.push_back(path.string());
            const std::string schema = session.attach(path.string());
            resolved.schemas.push_back(schema);
            resolved.files[schema] = path.string();
            return {quoteIdentifier(schema) + "." + quoteIdentifier(newTable), {}};
        }
        const std::string schema = session.attach(path.string());
        resolved.schemas.push_back(schema);
        resolved.files[schema] = path.string();
        if (written.index)
            return {quoteIdentifier(schema) + "." + quoteIdentifier(written.table), {}};
        std::string table;
        try {
            try {
                table = tableInFile(session, schema, path.filename().string(), written.table);
            } catch (const EngineError &error) {
                // Named as the statement names it, so that the box's example can be run as it stands.
                if (const auto *several = error.is<problem::SeveralTables>())
                    throw EngineError(error.code(), problem::SeveralTables{name, several->table, several->tables});
                throw;
            }
        } catch (const EngineError &error) {
            // A file of no table yet (made empty by another tool) takes the new one under its name.
            const auto *notInFile = error.is<problem::TableNotInFile>();
            if (written.createTarget && (error.is<problem::NoTableInFile>() || (notInFile && notInFile->tables.empty())))
                return {quoteIdentifier(schema) + "." + quoteIdentifier(newTable), {}};
            // A second table would make a file of one table a file of several, which nothing here
            // can undo (a table file's table is not dropped but deleted with its file).
            if (written.createTarget && error.is<problem::TableNotInFile>() && !error.is<problem::TableNotInFile>()->tables.empty())
                throw EngineError(SQLITE_AUTH, problem::TableIntoFileOfTables{name, written.table});
            throw;
        }
        // CREATE TABLE on a table file that holds its table names that table, whatever its name
        // (a copy made by another tool): SQLite refuses it as a table that exists, and IF NOT
        // EXISTS does nothing. A second table in the file would hide the first from then on.
        const bool differs = written.table.empty() && foldCase(table) != foldCase(path.stem().string());
        return {quoteIdentifier(schema) + "." + quoteIdentifier(table), differs ? path.stem().string() : std::string()};
    };
    try {
        static_cast<ResolvedSql &>(resolved) = rewriteTableReferences(sql, SqlDialect::Sqlite, reference);
    } catch (...) {
        for (const std::string &schema : resolved.schemas)
            session.release(schema);
        for (const std::string &file : resolved.createdFiles) {
            std::error_code error;
            fs::remove(file, error);
        }
        throw;
    }
    return resolved;
}

} // namespace engine
