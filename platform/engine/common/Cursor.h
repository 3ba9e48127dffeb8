// What a data set reads its records through: a table file or a query's result set. Records are
// found from the one before or after them by key, so a cursor never holds more than it was asked
// for (a query keeps what it has fetched, as its result can only be read forward).
#pragma once

#include "common/EngineError.h"
#include "common/FieldDef.h"
#include "common/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct Record
{
    std::vector<Value> key;    // the values that order and find the record
    std::vector<Value> values; // one per field
    // The fields whose stored value is over the engine's size limit: read as null, never
    // compared or written. Empty for nearly every record.
    std::vector<int> tooLarge;
};

// The members marked noexcept answer from what the cursor holds and never fail, whatever the
// database; every other member may throw EngineError, which the data layer translates.
class Cursor
{
public:
    virtual ~Cursor() = default;

    virtual const std::vector<FieldDef> &fields() const noexcept = 0;
    virtual bool canModify() const noexcept = 0;
    // True where what the cursor reads is no longer there under its name (a table file replaced
    // or deleted on disk): it fails from then on, and only a new cursor reads the file again.
    virtual bool stale() const noexcept { return false; }

    virtual std::optional<Record> first() = 0;
    virtual std::optional<Record> last() = 0;
    // The record after (before) the one with from's key, whether or not that one still exists.
    virtual std::optional<Record> next(const Record &from) = 0;
    virtual std::optional<Record> prior(const Record &from) = 0;
    // Whether records come before and after the one with at's key (whether or not that one still
    // exists): where the first and the last record are, after the records may have changed.
    struct Neighbours
    {
        bool before = false;
        bool after = false;
    };
    virtual Neighbours neighbours(const Record &at) { return {prior(at).has_value(), next(at).has_value()}; }
    // Moves record to the one after (direction 1) or before (-1) it, reusing its storage, so that
    // walking a result costs no allocation a row; false, and record unchanged, where there is none.
    virtual bool step(Record &record, int direction)
    {
        std::optional<Record> moved = direction > 0 ? next(record) : prior(record);
        if (!moved)
            return false;
        record = std::move(*moved);
        return true;
    }
    // Steps record on as step does, and appends the record stepped to packed (see
    // PackedRecord.h): a batch read on ahead. A result copies its stored row as it lies, and
    // leaves record's values as they were.
    virtual bool stepPacked(Record &record, std::string &packed);
    // The record with the same key as it is now.
    virtual std::optional<Record> reread(const Record &record) = 0;

    // The record with this number (from 1) in the cursor's order.
    virtual std::optional<Record> seek(std::int64_t recNo) = 0;

    virtual std::int64_t count() = 0;
    // The records at hand without reading further (a query's result so far), and whether that is
    // all of them. A table knows its count.
    virtual std::int64_t fetchedCount() { return count(); }
    virtual bool fetchedAll() const noexcept { return true; }
    // True where last() answers at once; false where it would have to read on (a query's result
    // that cannot be counted in a moment, an endless one).
    virtual bool canReachLast() { return true; }
    // Reading that goes on between events (a query's result, the count of a large table): whether
    // it is under way, one slice of about rows rows (true once nothing is left to read between
    // events), and stopping it, after which it goes on only as far as it is asked to.
    virtual bool reading() const noexcept { return false; }
    virtual bool readSlice(std::size_t rows)
    {
        (void)rows;
        return true;
    }
    virtual void stopReading() {}
    // Has stopped or not yet begun reading go on between events.
    virtual void readOn() noexcept {}
    // Forgets what was counted where the data changed since (a refresh).
    virtual void refresh() {}

    // What a look tells of changes to what the cursor reads since the last look, current being
    // the record shown (null where none is). A table file's look costs almost nothing and never
    // waits for another program's lock (a file that a writer locks this moment tells nothing
    // yet; the next look does). A server's table tells this program's writes at once, and
    // another session's only by reading: one statement, where mayRead, that reads current again
    // by its key (or the first record) with the table's change stamp; else Unknown. A result
    // never changes: it is the answer to its statement at one time. The first look after the
    // open marks the table as it is. Throws EngineError where the read fails.
    enum class Change { None, Some, Unknown };
    virtual Change lookForChanges(const Record *current, bool mayRead)
    {
        static_cast<void>(current);
        static_cast<void>(mayRead);
        return Change::None;
    }
    // The number of records before this one in the cursor's order, and whether that is found
    // without counting (a table's is once the table has been counted).
    virtual std::int64_t countBefore(const Record &record) = 0;
    virtual bool countsBeforeAtOnce() const noexcept { return true; }

    // assigned[i] says whether values[i] was given; the others take the column's default.
    virtual Record insert(const std::vector<Value> &values, const std::vector<bool> &assigned) = 0;
    virtual Record update(const Record &original, const std::vector<Value> &values) = 0;
    virtual void remove(const Record &original) = 0;
    // What the last insert, update or remove did that the person must hear of though it succeeded
    // (the server committed it without its standby's confirmation); asked once a write.
    virtual std::optional<EngineError> takeWarning() { return std::nullopt; }

protected:
    enum class Write { Update, Delete };
    // Throws why an update or a delete of original changed no row: another program changed or
    // deleted the record since it was read, or, where it stands as it was read, the table's own
    // rule (a trigger, a rule on the server) dropped the write. mayBeOwn: an earlier write of it
    // of this program's went unanswered, and may be what changed it.
    [[noreturn]] void throwUnwritten(const Record &original, Write write, bool mayBeOwn = false);
};

// A statement's result: its rows as a cursor, or, for a statement that returns none, what it did.
class QueryCursor : public Cursor
{
public:
    // False for a statement that returns no rows at all (it has been carried out).
    virtual bool hasResultSet() const noexcept = 0;
    // Rows that a statement changing data changed; -1 where it changed none.
    virtual std::int64_t rowsAffected() const noexcept = 0;
};

struct QueryOptions
{
    // Keep no row that has been read past: for a reader that goes forward once (tablequery).
    bool forwardOnly = false;
    // Bytes of rows kept in memory before the rest goes to a temporary file; 0: the default.
    std::size_t memoryBudget = 0;
};

} // namespace engine
