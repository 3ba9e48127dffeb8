// What every query result has in common, whichever database produced it: its rows are numbered
// from 0 in the order read into a ResultStore, a record's key is its number, and nothing in it can
// be changed. A result that goes forward only (tablequery's) has no row before the one just read.
#pragma once

#include "common/Cursor.h"
#include "common/ResultStore.h"

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace engine {

class ResultCursor : public QueryCursor
{
public:
    bool hasResultSet() const noexcept override { return !m_fields.empty(); }
    std::int64_t rowsAffected() const noexcept override { return m_rowsAffected; }
    const std::vector<FieldDef> &fields() const noexcept override { return m_fields; }
    bool reading() const noexcept override { return !m_done; }
    bool fetchedAll() const noexcept override { return m_done; }
    std::int64_t fetchedCount() override;
    bool canReachLast() override { return m_done || rowsAhead(true); }
    std::optional<Record> last() override;
    std::int64_t count() override;
    bool canModify() const noexcept override { return false; }

    std::optional<Record> first() override { return row(0); }
    std::optional<Record> next(const Record &from) override { return row(from.key[0].integer + 1); }
    std::optional<Record> prior(const Record &from) override;
    std::optional<Record> reread(const Record &record) override;
    std::optional<Record> seek(std::int64_t recNo) override { return row(recNo - 1); }
    bool step(Record &record, int direction) override;
    bool stepPacked(Record &record, std::string &packed) override;
    std::int64_t countBefore(const Record &record) override { return record.key[0].integer; }
    Record insert(const std::vector<Value> &values, const std::vector<bool> &assigned) override;
    Record update(const Record &original, const std::vector<Value> &values) override;
    void remove(const Record &original) override;

protected:
    // Puts row index into record and returns true; where there is no such row, returns false and
    // leaves record as it was.
    virtual bool readRow(std::int64_t index, Record &record) = 0;
    // Reads on until row index is stored or the result ends; true where it is stored.
    virtual bool fetchUpTo(std::int64_t index) = 0;
    // All the rows the result will have, where they are known before it is read to its end;
    // mayCount: they may be counted now, for a moment at most.
    virtual std::optional<std::int64_t> rowsAhead(bool mayCount)
    {
        static_cast<void>(mayCount);
        return std::nullopt;
    }
    std::optional<Record> row(std::int64_t index);
    // Reads a forward-only result on to its end, from the row read (which readRow moves on);
    // the last row, where there was one.
    std::optional<Record> readOnToEnd(const std::int64_t &read);
    // The title of a result column, written, made distinct from those taken (a join's two "id"
    // columns are id and id_1), and taken.
    static std::string distinctName(std::set<std::string> &taken, const std::string &written);

    std::vector<FieldDef> m_fields;
    std::unique_ptr<ResultStore> m_store;
    bool m_forwardOnly = false;
    std::int64_t m_read = 0; // rows read so far
    std::int64_t m_rowsAffected = -1;
    bool m_done = false;
};

} // namespace engine
