// A table of a server database, open for a table object: the same record operations as a table
// file's, each one keyed statement over the connection. Records are read in primary-key order
// from the one before or after by key, never by an offset from the start, so the ends of ten
// million rows are as near as those of ten. A post is one statement that changes the record only
// where every column still holds the value it was read with; the server's grants decide what may
// be changed at all.
#pragma once

#include "common/Cursor.h"
#include "common/DatabaseMap.h"
#include "common/KeyPositions.h"
#include "server/ServerConnection.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct pg_result;

namespace engine {

class ServerConnection;

// A user's statement changed what it changed on the connection's database: every table's own
// writes count one more.
void noteWriteToEveryTable(const ServerConnection &connection);

// An operator of the given schema, named so in a statement: a look-alike that another role put on
// the search_path (an exact match beats the catalog's own for varchar) never runs in ours.
std::string qualifiedOperator(const char *symbol, const std::string &schema = "pg_catalog");

class ServerTable : public Cursor
{
public:
    struct Column
    {
        std::string name;
        unsigned int type = 0;
        int modifier = -1;
        bool notNull = false;
        bool hasDefault = false;
        bool generated = false;
        // The schema of the operators that order and compare the column's values.
        std::string operatorSchema = "pg_catalog";
        // The column's type, qualified and quoted ("pg_catalog"."int4").
        std::string typeName;
    };
    struct Grants
    {
        bool insert = false;
        bool update = false;
        bool remove = false;
    };
    // version: the table's catalog versions as the open read them.
    // directory: the data set's, which the connection's errors and password prompt name; oid:
    // the table's on the server.
    ServerTable(ServerConnection &connection, const std::string &directory, const std::string &table,
                const std::string &oid, const std::vector<Column> &columns, const std::vector<int> &primaryKey,
                Grants grants, const std::string &version);

    // The statement that reads the first record, for the check of the next open.
    const std::string &firstStatement() const { return m_first; }
    // The first record as the open read it, for the first call of first(), and the table's
    // change stamp as the same statement read it.
    void setFirst(std::optional<Record> first, std::int64_t changeStamp);
    // The server's count of the rows inserted into, updated in and deleted from the table whose
    // oid the expression gives, as its statistics have it: a look for changes compares it.
    static std::string changeStamp(const std::string &oid);
    // The record in the first row of result, its columns from firstColumn on.
    Record recordAt(const pg_result *result, int firstColumn = 0) const;

    const std::vector<FieldDef> &fields() const noexcept override { return m_fields; }
    // What the role may do to the table: any of insert, update and delete.
    bool canModify() const noexcept override { return m_grants.insert || m_grants.update || m_grants.remove; }

    std::optional<Record> first() override;
    std::optional<Record> last() override;
    std::optional<Record> next(const Record &from) override;
    std::optional<Record> prior(const Record &from) override;
    // Both in one statement: a post's look at where its record stands costs one round trip.
    Neighbours neighbours(const Record &at) override;
    std::optional<Record> reread(const Record &record) override;
    std::optional<Record> seek(std::int64_t recNo) override;
    std::int64_t count() override;
    std::int64_t fetchedCount() override;
    bool fetchedAll() const noexcept override { return m_positions.complete(); }
    bool reading() const noexcept override { return m_positions.reading(); }
    bool readSlice(std::size_t rows) override;
    void stopReading() override;
    void readOn() noexcept override;
    void refresh() override;
    std::int64_t countBefore(const Record &record) override;
    bool countsBeforeAtOnce() const noexcept override { return m_positions.complete(); }
    Change lookForChanges(const Record *current, bool mayRead) override;
    // Keys walked in one slice of the walk, and at once where the grid first asks.
    static constexpr std::int64_t WalkSliceRows = 65536;
    static constexpr std::int64_t FirstWalkRows = 65536;
    Record insert(const std::vector<Value> &values, const std::vector<bool> &assigned) override;
    Record update(const Record &original, const std::vector<Value> &values) override;
    void remove(const Record &original) override;
    std::optional<EngineError> takeWarning() override;

private:
    // The connection, acting for this table's directory (others may share it).
    ServerConnection &connection() const;
    std::optional<Record> fetch(const std::string &sql, const std::vector<Value> &parameters);
    std::string keyCompare(const char *symbol, int firstParameter) const;
    std::string unchanged(int firstParameter) const;
    // Key samples, as for a table file: one keyed walk in slices, each a statement that scans
    // the next keys on the server and sends back only every Spacing-th. The samples hold while
    // the table's count of inserted and deleted rows (the server's statistics, which other
    // sessions' commits reach within about a second) and this process's own writes to it stay
    // as they were when the walk began.
    void walkPositions(std::int64_t until);
    // The table's change stamp as the result's first column shows it: whether the samples still
    // hold. Forgets them where they do not.
    bool positionsHold(const pg_result *result);
    struct Stamp
    {
        std::int64_t server = -1; // rows inserted and deleted, as the server's statistics count them
        std::uint64_t own = 0;    // this process's writes
        bool operator==(const Stamp &other) const { return server == other.server && own == other.own; }
    };
    Stamp stampOf(const pg_result *result) const;
    // The key in row of result, its columns from firstColumn on.
    std::vector<Value> keyAt(const pg_result *result, int row, int firstColumn) const;
    // Forgets the samples; the next walk begins at the first record.
    void walkAgain();
    // Writes of this process to the table, through any table object.
    std::uint64_t ownWrites() const;
    void wrote();

    ServerConnection &m_connection;
    std::string m_directory;
    std::string m_quotedTable;
    std::vector<Column> m_columns;
    std::vector<FieldDef> m_fields;
    std::vector<int> m_primaryKey;
    Grants m_grants;
    std::string m_returning; // RETURNING every column
    // The statements of the moves, made once: each reads every column of one record.
    std::string m_first;
    std::string m_last;
    std::string m_next;
    std::string m_prior;
    std::string m_neighbours;
    std::string m_reread;
    std::string m_countBefore;
    std::string m_walkFirst;
    std::string m_walkOn;
    std::string m_fromSample;
    std::string m_walkBack;
    std::string m_walkTail;
    std::string m_stamp;
    std::string m_oid;
    KeyPositions m_positions;
    Stamp m_positionsStamp;
    std::optional<Record> m_keptFirst;
    bool m_firstKept = false;
    std::optional<EngineError> m_warning; // of the last write
    // After a write: whether the server committed it without its standby's confirmation.
    void heardCommit();
    // Runs a write of the record with key: one whose answer was lost (the connection broke, or
    // the person stopped it and it was given up) leaves the key in m_mayBeWritten.
    ServerResult write(const std::string &sql, const std::vector<Value> &parameters, const std::vector<Value> &key);
    // The record whose last write may be on the server though nobody heard so: the next write of
    // it that finds it changed says that this write may be why (another editor's may be too, so
    // it is refused all the same), and a delete that finds it gone is done.
    std::optional<std::vector<Value>> m_mayBeWritten;
    std::string m_version;
    std::optional<std::uint64_t> m_ownWritesLooked; // this program's writes at the last look
    std::int64_t m_stampLooked = -1;               // the change stamp at the last read look
    std::string m_lookByKey;                       // the stamp, and a record by its key
    std::string m_lookFirst;                       // the stamp, and the first record
};

} // namespace engine
