// One table file open for a table object: which table it holds, its fields, and the record
// operations of a data set, each one keyed statement. Records are read one at a time in the order
// of the primary key (else of the rowid), so opening and moving to either end cost the same for
// ten records and ten million. Writes check that the record still holds the values it was read
// with, in one statement inside a write transaction, and overwrite nothing where it does not.
#pragma once

#include "Cursor.h"
#include "Session.h"
#include "Statement.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// The table that a table file holds: the one named like the file without its extension (compared
// without regard to case), else the only one. Throws EngineError.
std::string tableInFile(Session &session, const std::string &schema, const std::string &fileName);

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
    const std::vector<FieldDef> &fields() const override { return m_fields; }
    bool canModify() const override { return !m_readOnly; }
    bool stale() const override;

    std::optional<Record> first() override;
    std::optional<Record> last() override;
    std::optional<Record> next(const Record &from) override;
    std::optional<Record> prior(const Record &from) override;
    std::optional<Record> reread(const Record &record) override;
    // Exact and without a scan where the key is the rowid and the rowids have no gaps.
    std::optional<Record> seek(std::int64_t recNo) override;
    std::int64_t count() override;
    std::int64_t countBefore(const Record &record) override;
    Record insert(const std::vector<Value> &values, const std::vector<bool> &assigned) override;
    Record update(const Record &original, const std::vector<Value> &values) override;
    void remove(const Record &original) override;

private:
    // Throws EngineError where the file was replaced or deleted since it was opened.
    void checkCurrent() const;
    std::optional<Record> fetch(Statement &statement, const std::vector<Value> &parameters);
    std::optional<Record> fetchByKey(const std::vector<Value> &key);
    std::string matchClause(int firstParameter) const;
    std::string unchangedClause(int firstParameter) const;
    std::vector<Value> matchValues(const Record &record) const;
    [[noreturn]] void throwConflict(const Record &original);
    void closeStatements();
    void readColumns();
    void chooseKey();
    std::string selectFrom() const;
    std::string keyCompare(bool after) const;
    void refreshStatistics();
    bool statisticsCurrent();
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
    Statement m_offset;
    Statement m_dataVersion;
    // The count and the first and last rowid, valid while neither this connection nor another
    // program has changed the file (total changes and data version unchanged).
    struct Statistics
    {
        std::int64_t dataVersion = -1;
        std::int64_t totalChanges = -1;
        std::int64_t count = 0;
        std::int64_t firstRowid = 0;
        std::int64_t lastRowid = 0;
    } m_statistics;
    std::map<std::vector<bool>, Statement> m_updates;
};

} // namespace engine
