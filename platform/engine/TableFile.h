// One table file open for a table object: which table it holds, its fields, and the record
// operations of a data set, each one keyed statement. Records are read one at a time in the order
// of the primary key (else of the rowid), so opening and moving to either end cost the same for
// ten records and ten million. Writes check that the record still holds the values it was read
// with, in one statement inside a write transaction, and overwrite nothing where it does not.
#pragma once

#include "FieldDef.h"
#include "Statement.h"
#include "Value.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Session;

struct Record
{
    std::vector<Value> key;    // the values that order and find the record
    std::vector<Value> values; // one per field
};

class TableFile
{
public:
    // directory as the data set names it (native or with a drive letter), fileName as well; both
    // resolve without regard to case below a mapped root. Throws EngineError.
    TableFile(const std::string &directory, const std::string &fileName);
    ~TableFile();

    TableFile(const TableFile &) = delete;
    TableFile &operator=(const TableFile &) = delete;

    const std::string &path() const { return m_path; }
    const std::string &tableName() const { return m_table; }
    const std::vector<FieldDef> &fields() const { return m_fields; }
    bool canModify() const { return !m_readOnly; }

    std::optional<Record> first();
    std::optional<Record> last();
    // The record after (before) the one with from's key, whether or not that one still exists.
    std::optional<Record> next(const Record &from);
    std::optional<Record> prior(const Record &from);
    // The record with the same key as it is now in the file.
    std::optional<Record> reread(const Record &record);

    std::int64_t count();
    // The number of records before this one in the table's order.
    std::int64_t countBefore(const Record &record);

    // assigned[i] says whether values[i] was given; the others take the column's default.
    Record insert(const std::vector<Value> &values, const std::vector<bool> &assigned);
    Record update(const Record &original, const std::vector<Value> &values);
    void remove(const Record &original);

private:
    std::optional<Record> fetch(Statement &statement, const std::vector<Value> &parameters);
    std::optional<Record> fetchByKey(const std::vector<Value> &key);
    std::string matchClause(int firstParameter) const;
    std::vector<Value> matchValues(const Record &record) const;
    [[noreturn]] void throwConflict(const Record &original);
    void closeStatements();
    void findTable(const std::string &fileName);
    void readColumns();
    void chooseKey();
    std::string selectFrom() const;

    Session &m_session;
    std::string m_directory;
    std::string m_path;
    std::string m_schema;
    std::string m_table;
    std::string m_quotedTable; // "schema"."table"
    std::vector<FieldDef> m_fields;
    std::vector<int> m_primaryKey; // field indexes in key order
    std::string m_rowid;           // the name that reaches the rowid, "" for tables without one
    std::vector<std::string> m_keyColumns;
    bool m_keyIsRowidOnly = false;
    bool m_readOnly = false;

    Statement m_first;
    Statement m_last;
    Statement m_next;
    Statement m_prior;
    Statement m_byKey;
    std::map<std::vector<bool>, Statement> m_updates;
};

} // namespace engine
