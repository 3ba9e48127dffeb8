// One table file open for a table object: which table it holds, its fields, and the record
// operations of a data set, each one keyed statement. Records are read one at a time in the order
// of the primary key (else of the rowid), so opening and moving to either end cost the same for
// ten records and ten million. Record numbers come from samples of the keys (KeyPositions),
// gathered by one walk over the keys when a number is first wanted; a grid has that walk go on
// between events, stoppable like a query's reading. Writes check that the record still holds the
// values it was read with, in one statement inside a write transaction, and overwrite nothing
// where it does not.
#pragma once

#include "common/Cursor.h"
#include "common/KeyPositions.h"
#include "files/Session.h"
#include "files/Statement.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// The table that a table file holds: the one named like the file without its extension (compared
// without regard to case), else the only one; or, where table is given, that one of the file's
// tables. Throws EngineError.
std::string tableInFile(Session &session, const std::string &schema, const std::string &fileName,
                        const std::string &table = {});

class TableFile : public Cursor
{
public:
    // directory as the data set names it (native or with a drive letter), fileName as well; both
    // resolve without regard to case below a mapped root. Throws EngineError.
    TableFile(const std::string &directory, const std::string &fileName);
    ~TableFile() override;

    TableFile(const TableFile &) = delete;
    TableFile &operator=(const TableFile &) = delete;

    const std::string &path() const { return m_path; }
    const std::string &tableName() const { return m_table; }
    const std::vector<FieldDef> &fields() const noexcept override { return m_fields; }
    bool canModify() const noexcept override { return !m_readOnly; }
    bool stale() const noexcept override;

    std::optional<Record> first() override;
    std::optional<Record> last() override;
    std::optional<Record> next(const Record &from) override;
    std::optional<Record> prior(const Record &from) override;
    std::optional<Record> reread(const Record &record) override;
    // Exact, and once the keys are walked as far as recNo, one keyed step and fewer than
    // KeyPositions::Spacing steps over the keys, whatever the key and however the rowids run.
    std::optional<Record> seek(std::int64_t recNo) override;
    // Walks the keys to their end where they have not been.
    std::int64_t count() override;
    // The records counted so far; the first call counts for a moment and, where the table is
    // larger, leaves the rest to readSlice between events.
    std::int64_t fetchedCount() override;
    // Counted whole, and not changed since by a write of this program's (another program's
    // change shows at a refresh or at the next jump).
    bool fetchedAll() const noexcept override
    {
        return m_positions.complete() && m_positionsOf.writes == m_session.writesTo(m_schema);
    }
    bool canReachLast() override { return fetchedAll(); }
    bool countsBeforeAtOnce() const noexcept override { return fetchedAll(); }
    bool reading() const noexcept override { return m_positions.reading(); }
    bool readSlice(std::size_t rows) override;
    void stopReading() override;
    void readOn() noexcept override;
    // By the file's data version (another connection's commits) and this program's writes to it.
    Change lookForChanges(const Record *current, bool mayRead) override;
    // Forgets the samples where the file changed since they were taken.
    void refresh() override;
    std::int64_t countBefore(const Record &record) override;
    Record insert(const std::vector<Value> &values, const std::vector<bool> &assigned) override;
    Record update(const Record &original, const std::vector<Value> &values) override;
    void remove(const Record &original) override;

private:
    // The keys a table is counted over at once when a grid first asks; the rest between events.
    static constexpr std::int64_t FirstWalkRows = 100000;
    static constexpr std::int64_t WalkSliceRows = 16384;

    // Throws EngineError where the file was replaced or deleted since it was opened.
    void checkCurrent() const;
    // The same before a write, which also lets go of what the session keeps of the file where
    // it was written unseen (writtenUnseen).
    void checkWritable();
    std::optional<Record> fetch(Statement &statement, const std::vector<Value> &parameters);
    std::optional<Record> stepRecord(Statement &statement, const std::vector<Value> &parameters);
    std::optional<Record> fetchAroundTooLarge(const Statement &statement, const std::vector<Value> &parameters);
    std::optional<Record> fetchByKey(const std::vector<Value> &key);
    std::vector<std::string> matchColumns() const;
    std::string matchClause(int firstParameter) const;
    std::string unchangedClause(int firstParameter, const std::vector<int> &tooLarge = {}) const;
    std::vector<Value> matchValues(const Record &record) const;
    void closeStatements();
    void readColumns();
    void chooseKey();
    std::string selectFrom() const;
    enum KeyRange { KeyAfter, KeyBefore, KeyAtOrAfter };
    std::string keyCompare(KeyRange range) const;
    // The file's state as the key walk saw it: another connection's commits change the data
    // version, this program's own writes the session's count of writes to the file.
    struct FileState
    {
        std::int64_t dataVersion = -1;
        std::uint64_t writes = 0;
        bool operator==(const FileState &other) const
        {
            return dataVersion == other.dataVersion && writes == other.writes;
        }
    };
    FileState fileState();
    bool positionsCurrent() { return m_positions.started() && fileState() == m_positionsOf; }
    // Walks the keys on until counted() reaches until, starting afresh where the file changed.
    void walkPositions(std::int64_t until);
    void forgetPositions();
    std::optional<Record> seekOnce(std::int64_t recNo, bool &current);
    // After a write of this object's own: keeps the positions where the write moved no record.
    void wrote(bool positionsKept);
    bool plainWrites();
    Record readRecord(const Statement &statement) const;

    Session &m_session;
    std::string m_directory;
    std::string m_path;
    std::string m_schema;
    FileIdentity m_identity;
    std::string m_table;
    std::string m_quotedTable; // "schema"."table"
    std::vector<FieldDef> m_fields;
    std::vector<int> m_primaryKey; // field indexes in key order
    std::string m_rowid;           // the name that reaches the rowid, "" for tables without one
    std::vector<std::string> m_keyColumns;
    bool m_keyIsRowidOnly = false;
    bool m_nullableKey = false; // a key column may hold NULL
    bool m_readOnly = false;

    Statement m_first;
    Statement m_last;
    Statement m_next;
    Statement m_prior;
    Statement m_byKey;
    Statement m_fromSample; // the record a number of records on from a sample's key
    Statement m_walkFirst;  // the keys in order
    Statement m_walkOn;     // the keys after a key
    Statement m_walkBack;   // the keys before a key, backwards
    Statement m_walkLast;   // the last key
    Statement m_countBefore;
    Statement m_dataVersion;
    std::optional<FileState> m_lookedAt; // the file as the last look found it
    std::optional<FileTimes> m_timesSeen; // its times then, or after this object's last write
    // Whether the file was written, since the last look or write of this object, by something
    // that SQLite does not hear of (another file's bytes copied over it in place, after as many
    // changes as it had): state unchanged, its times not. The pages the session keeps of it no
    // longer hold and are let go of, and so are the positions.
    bool writtenUnseen(const FileState &state, const std::optional<FileTimes> &times);
    KeyPositions m_positions;
    FileState m_positionsOf;
    std::optional<bool> m_plainWrites; // no trigger and no REPLACE can make a write move other records
    std::map<std::vector<bool>, Statement> m_updates;
};

} // namespace engine
