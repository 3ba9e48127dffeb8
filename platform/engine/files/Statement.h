// A prepared statement that finalizes itself, with binding and reading of engine values.
#pragma once

#include "common/Value.h"

#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class Statement
{
public:
    Statement() = default;
    Statement(sqlite3 *db, const std::string &sql);
    // Prepares the first statement of sql and leaves what follows it in rest.
    Statement(sqlite3 *db, const std::string &sql, std::string &rest);

    bool isValid() const { return bool(m_stmt); }
    sqlite3_stmt *handle() const { return m_stmt.get(); }
    const std::string &sql() const { return m_sql; }

    void bind(int index, const Value &value); // index from 1
    void bindAll(const std::vector<Value> &values, int first = 1);
    // Steps once: true while a row is there. Throws EngineError on failure.
    bool step();
    void reset();
    Value column(int index) const;
    // The same, into value, reusing its storage (a walk over many rows allocates nothing a row).
    void readColumn(int index, Value &value) const;
    // Every column of the current row into values.
    void readRow(std::vector<Value> &values) const;

private:
    struct Finalizer
    {
        void operator()(sqlite3_stmt *stmt) const;
    };
    // Whether the statement has begun and not ended (stepped to a row, not reset): only a
    // statement that is the sole one under way may be interrupted from outside, because SQLite's
    // interrupt holds for every statement of the connection until none is under way.
    class Begun
    {
    public:
        Begun() = default;
        Begun(Begun &&other) noexcept;
        Begun &operator=(Begun &&other) noexcept;
        ~Begun() { set(false); }
        void set(bool begun);
        bool othersUnderWay() const;

    private:
        bool m_begun = false;
    };
    sqlite3 *m_db = nullptr;
    std::unique_ptr<sqlite3_stmt, Finalizer> m_stmt;
    std::string m_sql;
    Begun m_begun;
};

} // namespace engine
