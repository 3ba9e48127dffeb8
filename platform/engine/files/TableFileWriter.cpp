// TableFileWriter: a private connection that builds one new file.
#include "files/TableFileWriter.h"

#include "common/EngineError.h"
#include "files/Session.h"
#include "files/Statement.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>

namespace engine {

void TableFileWriter::Closer::operator()(sqlite3 *db) const
{
    sqlite3_close_v2(db);
}

TableFileWriter::TableFileWriter(const std::string &path, const std::string &createStatement,
                                 const std::string &insertStatement)
    : m_path(path)
    , m_partPath(path + ".part")
{
    std::error_code error;
    if (std::filesystem::exists(path, error))
        throw EngineError(SQLITE_CANTOPEN, Problem::FileExists, {path});
    // A maker killed half-way leaves only its ".part" file, never a table file under the name.
    std::filesystem::remove(m_partPath, error);
    try {
        sqlite3 *db = nullptr;
        const int rc = sqlite3_open_v2(m_partPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        m_db.reset(db);
        if (rc != SQLITE_OK)
            throwError(db, rc);
        for (const char *sql : {"PRAGMA journal_mode = OFF", "PRAGMA synchronous = OFF", createStatement.c_str(), "BEGIN"}) {
            if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
                throwError(db, sqlite3_errcode(db), sql);
        }
        m_insert = std::make_unique<Statement>(db, insertStatement);
    } catch (...) {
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
    m_insert->bindAll(row);
    m_insert->step();
    m_insert->reset();
}

void TableFileWriter::finish()
{
    m_insert.reset();
    for (const char *sql : {"COMMIT", "PRAGMA journal_mode = DELETE"}) {
        if (sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throwError(m_db.get(), sqlite3_errcode(m_db.get()), sql);
    }
    m_db.reset();
    std::error_code error;
    if (std::filesystem::exists(m_path, error))
        throw EngineError(SQLITE_CANTOPEN, Problem::FileExists, {m_path});
    std::filesystem::rename(m_partPath, m_path, error);
    if (error)
        throw EngineError(SQLITE_CANTOPEN, Problem::FileNotMade, {m_path, error.message()});
    m_finished = true;
}

} // namespace engine
