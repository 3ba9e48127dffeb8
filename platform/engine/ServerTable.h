// A table of a server database, open for a table object: the same record operations as a table
// file's, each one keyed statement over the connection. Records are read in primary-key order
// from the one before or after by key, never by an offset from the start, so the ends of ten
// million rows are as near as those of ten. A post is one statement that changes the record only
// where every column still holds the value it was read with; the server's grants decide what may
// be changed at all.
#pragma once

#include "Cursor.h"
#include "DatabaseMap.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct pg_result;

namespace engine {

class ServerConnection;

// The table name that a table file's name stands for: the name without its directory and its
// extension ("c:\\a\\namen.db": namen).
std::string tableStem(const std::string &fileName);

// The table named like fileName without its extension in the database's schema: the exact name,
// else the only one that differs in case alone. Throws EngineError.
std::string serverTableFor(ServerConnection &connection, const std::string &directory, const std::string &fileName);

// Opens the table named like fileName: a ServerTable where it has a primary key, else (a view, a
// table without one) its rows as a result that can only be browsed. Throws EngineError.
std::unique_ptr<Cursor> openServerTable(const ServerDatabase &database, const std::string &fileName);

// The tables of the database's schema, as the file list names them ("namen.db").
std::vector<std::string> serverTableFiles(const ServerDatabase &database);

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
    };
    struct Grants
    {
        bool insert = false;
        bool update = false;
        bool remove = false;
    };
    // version: the table's catalog versions as the open read them.
    // directory: the data set's, which the connection's errors and password prompt name.
    ServerTable(ServerConnection &connection, const std::string &directory, const std::string &table,
                const std::vector<Column> &columns, const std::vector<int> &primaryKey, Grants grants,
                const std::string &version);

    // The statement that checks that the table is as this object describes it (its catalog row's
    // and its key's versions, the role's grants) and reads its first record, for the next open.
    std::string checkAndFirstStatement() const;
    // The first record as the open read it, for the first call of first().
    void setFirst(std::optional<Record> first);
    // The record in the first row of result, its columns from firstColumn on.
    Record recordAt(const pg_result *result, int firstColumn = 0) const;

    const std::vector<FieldDef> &fields() const override { return m_fields; }
    // What the role may do to the table: any of insert, update and delete.
    bool canModify() const override { return m_grants.insert || m_grants.update || m_grants.remove; }

    std::optional<Record> first() override;
    std::optional<Record> last() override;
    std::optional<Record> next(const Record &from) override;
    std::optional<Record> prior(const Record &from) override;
    std::optional<Record> reread(const Record &record) override;
    std::optional<Record> seek(std::int64_t recNo) override;
    std::int64_t count() override;
    std::int64_t countBefore(const Record &record) override;
    bool countsBeforeAtOnce() const override { return false; }
    Record insert(const std::vector<Value> &values, const std::vector<bool> &assigned) override;
    Record update(const Record &original, const std::vector<Value> &values) override;
    void remove(const Record &original) override;

private:
    // The connection, acting for this table's directory (others may share it).
    ServerConnection &connection() const;
    std::optional<Record> fetch(const std::string &sql, const std::vector<Value> &parameters);
    std::string keyCompare(const char *symbol, int firstParameter) const;
    std::string unchanged(int firstParameter) const;
    [[noreturn]] void throwConflict(const Record &original);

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
    std::string m_reread;
    std::string m_seek;
    std::string m_countBefore;
    std::optional<Record> m_keptFirst;
    bool m_firstKept = false;
    std::string m_version;
};

} // namespace engine
