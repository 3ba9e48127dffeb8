// Statement: prepare, bind, step and read on the session's connection.
#include "files/Statement.h"

#include "common/EngineError.h"
#include "common/Wait.h"
#include "files/Session.h"

#include <sqlite3.h>

#include <utility>

namespace engine {

namespace {

// Statements under way, on the engine's thread (one at a time: see Statement::Begun).
int statementsUnderWay = 0;

// The interrupted step returns SQLITE_INTERRUPT, so the stop reaches the caller of step() as a
// thrown EngineError like other failures.
void interrupt(void *db)
{
    sqlite3_interrupt(static_cast<sqlite3 *>(db));
}

} // namespace

// The flag moves and the count stays: were the source left set, its destructor would subtract the
// same statement a second time.
Statement::Begun::Begun(Begun &&other) noexcept
    : m_begun(std::exchange(other.m_begun, false))
{
}

Statement::Begun &Statement::Begun::operator=(Begun &&other) noexcept
{
    set(false);
    // Assigned directly because the count already includes the statement moving in; set(true)
    // would add it twice.
    m_begun = std::exchange(other.m_begun, false);
    return *this;
}

void Statement::Begun::set(bool begun)
{
    // Only a change of state counts: a walk over three rows calls set(true) three times but adds 1
    // once, and the final set(false) takes it off.
    if (begun == m_begun)
        return;
    m_begun = begun;
    statementsUnderWay += begun ? 1 : -1;
}

bool Statement::Begun::othersUnderWay() const
{
    // This statement's own share is left out: with a count of 1 the answer is false if it has
    // begun itself, true if it has not.
    return statementsUnderWay > (m_begun ? 1 : 0);
}

void Statement::Finalizer::operator()(sqlite3_stmt *stmt) const
{
    sqlite3_finalize(stmt);
}

Statement::Statement(sqlite3 *db, const std::string &sql)
    : m_db(db)
    , m_sql(sql)
{
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &stmt, nullptr);
    // Text holding only blanks or a comment prepares without error to a null statement, which
    // isValid() then reports as false.
    m_stmt.reset(stmt);
    if (rc != SQLITE_OK)
        throwError(db, rc, sql);
}

Statement::Statement(sqlite3 *db, const std::string &sql, std::string &rest)
    : m_db(db)
    , m_sql(sql)
{
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &stmt, &tail);
    m_stmt.reset(stmt);
    if (rc != SQLITE_OK)
        throwError(db, rc, sql);
    // The tail points into sql's own buffer, so it is copied: "SELECT 1; SELECT 2" leaves " SELECT
    // 2".
    rest = tail ? std::string(tail) : std::string();
}

// SQLite refuses to bind on a statement stepped to a row, so reset() has to come first.
void Statement::bind(int index, const Value &value)
{
    int rc = SQLITE_OK;
    switch (value.type) {
    case Value::Type::Null:
        rc = sqlite3_bind_null(handle(), index);
        break;
    case Value::Type::Integer:
        rc = sqlite3_bind_int64(handle(), index, value.integer);
        break;
    case Value::Type::Float:
        rc = sqlite3_bind_double(handle(), index, value.real);
        break;
    case Value::Type::Text:
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so value may change or go before the step.
        rc = sqlite3_bind_text64(handle(), index, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
    case Value::Type::Blob:
        rc = sqlite3_bind_blob64(handle(), index, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK)
        throwError(m_db, rc, m_sql);
}

void Statement::bindAll(const std::vector<Value> &values, int first)
{
    // With first = 3, two values go to parameters 3 and 4.
    for (std::size_t i = 0; i < values.size(); ++i)
        bind(first + int(i), values[i]);
}

bool Statement::step()
{
    int rc = SQLITE_OK;
    {
        const InterruptibleStep interruptible(&interrupt, m_begun.othersUnderWay() ? nullptr : m_db);
        rc = sqlite3_step(handle());
    }
    m_begun.set(rc == SQLITE_ROW);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Code and message are taken before the reset, since a later call on the connection may
    // overwrite both.
    const int code = sqlite3_extended_errcode(m_db);
    const std::string message = sqlite3_errmsg(m_db);
    sqlite3_reset(handle());
    throw FileAtWork::sqliteError(code, message, m_sql);
}

void Statement::reset()
{
    m_begun.set(false);
    sqlite3_reset(handle());
    // sqlite3_reset keeps the bound values; clearing them makes a parameter not bound again read
    // as NULL.
    sqlite3_clear_bindings(handle());
}

Value Statement::column(int index) const
{
    Value value;
    readColumn(index, value);
    return value;
}

void Statement::readColumn(int index, Value &value) const
{
    sqlite3_stmt *stmt = handle();
    switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_INTEGER:
        value.type = Value::Type::Integer;
        value.integer = sqlite3_column_int64(stmt, index);
        break;
    case SQLITE_FLOAT:
        value.type = Value::Type::Float;
        value.real = sqlite3_column_double(stmt, index);
        break;
    case SQLITE_TEXT: {
        // The text is fetched before its length, so that the byte count is that of the UTF-8 form.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, index));
        value.type = Value::Type::Text;
        value.bytes.assign(text ? text : "", std::size_t(sqlite3_column_bytes(stmt, index)));
        break;
    }
    case SQLITE_BLOB: {
        const auto *blob = static_cast<const char *>(sqlite3_column_blob(stmt, index));
        value.type = Value::Type::Blob;
        // SQLite returns a null pointer for a blob of length zero, hence the empty string in its
        // place.
        value.bytes.assign(blob ? blob : "", std::size_t(sqlite3_column_bytes(stmt, index)));
        break;
    }
    default:
        value.type = Value::Type::Null;
        value.bytes.clear();
        break;
    }
}

void Statement::readRow(std::vector<Value> &values) const
{
    // Resizing keeps the elements already there, so their storage serves the next row.
    values.resize(std::size_t(sqlite3_column_count(handle())));
    for (int i = 0; i < int(values.size()); ++i)
        readColumn(i, values[std::size_t(i)]);
}

} // namespace engine
