// TableFileWriter: a private connection that builds one new file.
#include "files/TableFileWriter.h"

#include "common/EngineError.h"
#include "common/Paths.h"
#include "common/SqlText.h"
#include "files/Session.h"
#include "files/Statement.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>

namespace engine {

namespace {

// The type a table file declares for a column of the kind: the types that it reads back as the
// same kind and size.
std::string declaredType(const NewColumn &column)
{
    switch (column.kind) {
    // The size appears in the declared type only here: a String column of size 30 becomes
    // VARCHAR(30), while the other kinds ignore column.size.
    case FieldKind::String: return "VARCHAR(" + std::to_string(column.size) + ")";
    case FieldKind::Memo: return "TEXT";
    case FieldKind::SmallInt: return "SMALLINT";
    case FieldKind::Integer: return "INTEGER";
    case FieldKind::LargeInt: return "BIGINT";
    case FieldKind::Float: return "DOUBLE";
    case FieldKind::Decimal: return "NUMERIC";
    case FieldKind::Boolean: return "BOOLEAN";
    case FieldKind::Date: return "DATE";
    case FieldKind::Time: return "TIME";
    case FieldKind::DateTime: return "TIMESTAMP";
    case FieldKind::Blob: return "BLOB";
    }
    return "TEXT";
}

} // namespace

void TableFileWriter::Closer::operator()(sqlite3 *db) const
{
    // With a statement still open, sqlite3_close_v2 defers the real close until that statement is
    // finalized, so m_insert is reset before m_db wherever the file is then renamed or removed.
    sqlite3_close_v2(db);
}

TableFileWriter::TableFileWriter(const std::string &path, const std::vector<NewColumn> &columns)
    : m_path(path)
    , m_partPath(path + ".part")
{
    // The record number is the rowid; every other column is declared.
    const std::string table = quoteIdentifier(tableStem(std::filesystem::path(path).filename().string()));
    std::vector<std::string> declared;
    std::vector<std::string> names;
    std::vector<std::string> markers;
    for (const NewColumn &column : columns) {
        if (!column.recordNumber)
            declared.push_back(quoteIdentifier(column.name) + " " + declaredType(column)
                               + (column.primaryKey ? " PRIMARY KEY NOT NULL" : ""));
        // Names and markers grow together, one per column in the caller's order, so the record
        // number is bound like the rest. Columns id (the record number) and name give INSERT ...
        // (rowid, "name") VALUES (?1, ?2), though only "name" is declared.
        names.push_back(column.recordNumber ? std::string("rowid") : quoteIdentifier(column.name));
        markers.push_back("?" + std::to_string(markers.size() + 1));
    }
    const std::string createStatement = "CREATE TABLE " + table + " (" + joined(declared, ", ") + ")";
    const std::string insertStatement =
        "INSERT INTO " + table + " (" + joined(names, ", ") + ") VALUES (" + joined(markers, ", ") + ")";
    std::error_code error;
    if (std::filesystem::exists(path, error))
        throw EngineError(SQLITE_CANTOPEN, problem::FileExists{path});
    // A maker killed half-way leaves only its ".part" file, never a table file under the name.
    std::filesystem::remove(m_partPath, error);
    try {
        sqlite3 *db = nullptr;
        const int rc = sqlite3_open_v2(m_partPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // Ownership is taken before rc is checked, because a failed open can still hand back a
        // handle that has to be closed and that holds the error message.
        m_db.reset(db);
        if (rc != SQLITE_OK)
            throwError(db, rc);
        for (const char *sql : {"PRAGMA journal_mode = OFF", "PRAGMA synchronous = OFF", createStatement.c_str(), "BEGIN"}) {
            if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
                throwError(db, sqlite3_errcode(db), sql);
        }
        m_insert = std::make_unique<Statement>(db, insertStatement);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the same cleanup is done
        // here.
        m_insert.reset();
        m_db.reset();
        std::filesystem::remove(m_partPath, error);
        throw;
    }
}

TableFileWriter::~TableFileWriter()
{
    m_insert.reset();
    m_db.reset();
    if (!m_finished) {
        std::error_code error;
        std::filesystem::remove(m_partPath, error);
    }
}

void TableFileWriter::add(const std::vector<Value> &row)
{
    // The row needs one value per constructor column, in that order. The reset readies the
    // statement for the next row.
    m_insert->bindAll(row);
    m_insert->step();
    m_insert->reset();
}

void TableFileWriter::finish()
{
    // The insert statement ends here, so add() cannot follow finish(), even one that threw.
    m_insert.reset();
    for (const char *sql : {"COMMIT", "PRAGMA journal_mode = DELETE"}) {
        if (sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throwError(m_db.get(), sqlite3_errcode(m_db.get()), sql);
    }
    // The connection is closed before the rename, as Windows does not rename a file that SQLite
    // holds open.
    m_db.reset();
    std::error_code error;
    // Checked again because a file may have appeared under the name during the build, and a POSIX
    // rename would silently replace it.
    if (std::filesystem::exists(m_path, error))
        throw EngineError(SQLITE_CANTOPEN, problem::FileExists{m_path});
    std::filesystem::rename(m_partPath, m_path, error);
    if (error)
        throw EngineError(SQLITE_CANTOPEN, problem::FileNotMade{m_path, error.message()});
    // Set only after the rename; any earlier throw leaves it false, and the destructor removes the
    // ".part" file.
    m_finished = true;
}

} // namespace engine
