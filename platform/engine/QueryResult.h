// A statement run over a directory of table files, and its result set, read forward as far as
// the data set asks and kept, so that it can also go back. Table-file references in the statement
// (a name ending in ".db", or a quoted name holding a path separator) are resolved relative to the
// directory or as the full path they give; the files are attached to the session and only those
// references are rewritten to the attached tables, so joins over several files work. Column
// names, strings and comments are never touched.
#pragma once

#include "Cursor.h"
#include "Statement.h"

#include <map>
#include <memory>
#include <string>

namespace engine {

class Session;

class QueryResult : public Cursor
{
public:
    // Runs sql (one statement) over directory with the named parameters (names without ':',
    // compared without regard to case). Returns the open result, or null where the statement
    // returns no result set; it has been carried out then. Throws EngineError.
    static std::unique_ptr<QueryResult> run(const std::string &directory, const std::string &sql,
                                            const std::map<std::string, Value> &parameters);
    ~QueryResult() override;

    const std::vector<FieldDef> &fields() const override { return m_fields; }
    bool canModify() const override { return false; }

    std::optional<Record> first() override;
    std::optional<Record> last() override;
    std::optional<Record> next(const Record &from) override;
    std::optional<Record> prior(const Record &from) override;
    std::optional<Record> reread(const Record &record) override;
    std::optional<Record> seek(std::int64_t recNo) override { return row(recNo - 1); }
    std::int64_t count() override;
    std::int64_t fetchedCount() override { return std::int64_t(m_offsets.size()); }
    bool fetchedAll() const override { return m_done; }
    std::int64_t countBefore(const Record &record) override;
    Record insert(const std::vector<Value> &values, const std::vector<bool> &assigned) override;
    Record update(const Record &original, const std::vector<Value> &values) override;
    void remove(const Record &original) override;

    // How many rows have been fetched so far.
    std::size_t fetched() const { return m_offsets.size(); }

    // The statement with its table-file references rewritten, and the schemas it attached (the
    // caller releases them). For tests and tools.
    static std::string resolveTableFiles(Session &session, const std::string &directory, const std::string &sql,
                                         std::vector<std::string> &attached);

private:
    QueryResult() = default;
    std::optional<Record> row(std::int64_t index);
    bool fetchUpTo(std::size_t index);
    void appendCurrentRow();

    std::vector<std::string> m_attached;
    Statement m_statement;
    std::vector<FieldDef> m_fields;
    // The rows fetched so far, packed one after the other (a type byte, then the value) in chunks
    // that never move, so that a result of millions of rows costs little more than its data.
    std::vector<std::string> m_chunks;
    std::vector<const char *> m_offsets; // where each row starts
    bool m_done = false;
};

} // namespace engine
