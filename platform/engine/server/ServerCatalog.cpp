// ServerCatalog: a database's tables found by file name in the server's catalog, and opened.
#include "server/ServerCatalog.h"

#include "common/Paths.h"
#include "common/SqlText.h"
#include "server/ServerConnection.h"
#include "server/ServerQuery.h"
#include "server/ServerTable.h"

#include <libpq-fe.h>

#include <algorithm>
#include <map>

namespace engine {

namespace {

std::string op(const char *symbol)
{
    return qualifiedOperator(symbol);
}

// The readable relations (c) of a schema ($1): tables, partitioned tables, views, materialized
// views and foreign tables. Further joins go between the two.
const std::string Relations = " FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid" + op("=")
                              + "c.relnamespace";
const std::string InSchema = " WHERE n.nspname" + op("=") + "$1::pg_catalog.name AND c.relkind" + op("=")
                             + "ANY ('{r,p,v,m,f}'::pg_catalog.\"char\"[])";
// The versions (xmin) of a table's catalog row (c), its primary key's (pk) and its columns': any
// ALTER, GRANT, DROP or re-creation writes one of them anew.
const std::string CatalogVersion =
    "pg_catalog.concat_ws(' ', c.xmin, pk.xmin, (SELECT pg_catalog.string_agg(v.xmin::pg_catalog.text, ',' ORDER BY "
    "v.attnum) FROM pg_catalog.pg_attribute v WHERE v.attrelid" + op("=") + "c.oid))";
// What the role may do with the table (c): select, insert, update, delete.
const std::string TableGrants = "pg_catalog.has_table_privilege(c.oid, 'SELECT'), "
                                "pg_catalog.has_table_privilege(c.oid, 'INSERT'), "
                                "pg_catalog.has_table_privilege(c.oid, 'UPDATE'), "
                                "pg_catalog.has_table_privilege(c.oid, 'DELETE')";
const std::string PrimaryKeyOf = " LEFT JOIN pg_catalog.pg_index pk ON pk.indrelid" + op("=") + "c.oid AND pk.indisprimary";

} // namespace

std::string serverTableFor(ServerConnection &connection, const std::string &directory, const std::string &fileName)
{
    const std::string stem = tableStem(fileName);
    // Names of the same length, compared here as file names compare: the server's lower() folds
    // only what its locale knows, ASCII alone in the C locale.
    ServerResult tables = connection.exec(
        "SELECT c.relname" + Relations + InSchema + " AND pg_catalog.char_length(c.relname)" + op("=")
            + "pg_catalog.char_length($2::pg_catalog.text) ORDER BY c.relname",
        {Value::fromText(connection.schema()), Value::fromText(stem)}, ServerConnection::Repeat::ReadOnce);
    std::vector<std::string> names;
    for (int row = 0; row < PQntuples(tables.get()); ++row)
        names.push_back(PQgetvalue(tables.get(), row, 0));
    const TableForFile named = tableForFile(names, fileName);
    if (!named.name.empty())
        return named.name;
    if (!named.several)
        throw EngineError(FileMissingCode, problem::TableMissing{fileName, directory});
    std::vector<std::string> alike;
    for (const std::string &name : names) {
        if (foldCase(name) == foldCase(stem))
            alike.push_back(name);
    }
    throw EngineError(NoTableCode, problem::TablesAlike{fileName, listedNames(alike), alike.front()});
}

std::vector<std::string> serverTableFiles(const ServerDatabase &database)
{
    ServerConnection &connection = ServerConnection::to(database);
    ServerResult tables = connection.exec("SELECT c.relname" + Relations + InSchema + " ORDER BY c.relname",
                                          {Value::fromText(connection.schema())}, ServerConnection::Repeat::ReadOnce);
    std::vector<std::string> files;
    for (int row = 0; row < PQntuples(tables.get()); ++row)
        files.push_back(std::string(PQgetvalue(tables.get(), row, 0)) + ".db");
    return files;
}

namespace {

// What an open found out about a table, kept for the next open of the same name on the same
// connection. That open checks it in the round trip that reads the first record: the catalog rows
// of the table, its primary key and its columns are the ones described (any ALTER, GRANT, DROP or
// re-creation writes one of them anew), and the role's grants are read again.
struct Description
{
    std::string oid;
    std::string version; // the catalog rows' versions (xmin), as the check reads them
    std::string table;
    std::vector<ServerTable::Column> columns;
    std::vector<int> primaryKey;
    std::string checkAndFirst; // the statement that checks the above and reads the first record
};

std::map<std::pair<const ServerConnection *, std::string>, Description> &descriptions()
{
    static std::map<std::pair<const ServerConnection *, std::string>, Description> known;
    return known;
}

std::unique_ptr<ServerTable> openDescribed(ServerConnection &connection, const std::string &directory,
                                          const Description &description)
{
    ServerResult result = connection.execPrepared(description.checkAndFirst, {Value::fromText(description.oid)}, {},
                                                  ServerConnection::Repeat::ReadOnce);
    const pg_result *row = result.get();
    if (PQntuples(row) != 1 || description.version != PQgetvalue(row, 0, 0) || PQgetvalue(row, 0, 1)[0] != 't')
        return nullptr;
    // A server that takes no changes (a standby) leaves the table to be browsed.
    auto flag = [row, &connection](int column) { return !connection.readOnly() && PQgetvalue(row, 0, column)[0] == 't'; };
    auto table = std::make_unique<ServerTable>(
        connection, directory, quoteIdentifier(connection.schema()) + "." + quoteIdentifier(description.table),
        description.oid, description.columns, description.primaryKey, ServerTable::Grants{flag(2), flag(3), flag(4)},
        description.version);
    // The record's columns follow the check's five and the change stamp; an empty table gives
    // them as NULL, and a key column is never NULL.
    const std::int64_t stamp = serverValue(row, 0, 5).integer;
    constexpr int RecordFrom = 6;
    if (PQgetisnull(row, 0, RecordFrom + description.primaryKey.front()))
        table->setFirst(std::nullopt, stamp);
    else
        table->setFirst(table->recordAt(row, RecordFrom), stamp);
    return table;
}

// The statement that checks that table is as its object describes it (its catalog row's and its
// key's versions, the role's grants) and reads the table's change stamp and its first record, for
// the next open.
std::string checkAndFirstStatement(const ServerTable &table)
{
    return "SELECT " + CatalogVersion + ", " + TableGrants + ", " + ServerTable::changeStamp("c.oid")
           + ", f.* FROM pg_catalog.pg_class c" + PrimaryKeyOf
           + " LEFT JOIN LATERAL (" + table.firstStatement() + ") f ON true WHERE c.oid" + op("=") + "$1::pg_catalog.oid";
}

} // namespace

std::unique_ptr<Cursor> openServerTable(const ServerDatabase &database, const std::string &fileName)
{
    ServerConnection &connection = ServerConnection::to(database);
    const std::string stem = tableStem(fileName);
    const auto known = descriptions().find({&connection, stem});
    if (known != descriptions().end()) {
        try {
            if (std::unique_ptr<ServerTable> table = openDescribed(connection, database.directory, known->second))
                return table;
        } catch (const EngineError &error) {
            // A table changed under the description: it is described again below.
            if (error.code() == ServerConnectionCode)
                throw;
        }
        descriptions().erase(known);
    }
    const std::string table = serverTableFor(connection, database.directory, fileName);
    // Everything else the open needs in one round trip: the role's grants, the columns and their
    // places in the primary key.
    ServerResult described = connection.exec(
        "SELECT c.relname, c.relkind, " + TableGrants
            + ", a.attname, a.atttypid, a.atttypmod, a.attnotnull, a.atthasdef OR a.attidentity" + op("<>")
            + "'', a.attgenerated" + op("<>") + "'', pg_catalog.array_position(pk.indkey::pg_catalog.int2[], a.attnum), "
              "c.oid, " + CatalogVersion + ", "
            // The schema of the operators that order and compare the column: that of the equality
            // in the default btree class made for its type (or a domain's base type) itself, an
            // extension's type and its operators; else the catalog's, whose operators serve its own
            // types and every range, composite, enum and array type. A class is made by a
            // superuser, so nobody else decides which schema that is.
            "coalesce((SELECT os.nspname FROM pg_catalog.pg_opclass oc JOIN pg_catalog.pg_am am ON am.oid" + op("=")
            + "oc.opcmethod JOIN pg_catalog.pg_amop ao ON ao.amopfamily" + op("=") + "oc.opcfamily AND ao.amopstrategy"
            + op("=") + "3 AND ao.amoplefttype" + op("=") + "oc.opcintype AND ao.amoprighttype" + op("=")
            + "oc.opcintype JOIN pg_catalog.pg_operator o ON o.oid" + op("=")
            + "ao.amopopr JOIN pg_catalog.pg_namespace os ON os.oid" + op("=") + "o.oprnamespace WHERE oc.opcdefault AND "
              "am.amname" + op("=") + "'btree' AND oc.opcintype" + op("=")
            + "(SELECT CASE WHEN d.typtype" + op("=") + "'d' THEN d.typbasetype ELSE d.oid END FROM pg_catalog.pg_type d "
              "WHERE d.oid" + op("=") + "a.atttypid) LIMIT 1), 'pg_catalog'), "
              // The column's type by its schema and name, for the values compared with a key.
              "ts.nspname, ty.typname"
            + Relations
            + " JOIN pg_catalog.pg_attribute a ON a.attrelid" + op("=") + "c.oid AND a.attnum" + op(">")
            + "0 AND NOT a.attisdropped" + PrimaryKeyOf + " JOIN pg_catalog.pg_type ty ON ty.oid" + op("=")
            + "a.atttypid JOIN pg_catalog.pg_namespace ts ON ts.oid" + op("=") + "ty.typnamespace"
            + InSchema + " AND c.relname" + op("=") + "$2::pg_catalog.name ORDER BY a.attnum",
        {Value::fromText(connection.schema()), Value::fromText(table)}, ServerConnection::Repeat::ReadOnce);
    const pg_result *rows = described.get();
    auto flag = [rows](int row, int column) { return PQgetvalue(rows, row, column)[0] == 't'; };
    // The table's own fields (kind, grants, oid, version) stand in every row, one row a column.
    if (PQntuples(rows) == 0 || !flag(0, 2))
        throw EngineError(ServerCode, problem::MissingGrant{table, "SELECT", connection.user(),
                                                            quoteIdentifier(connection.schema()) + "." + quoteIdentifier(table)});
    const char kind = PQgetvalue(rows, 0, 1)[0];
    // A server that takes no changes (a standby) leaves the table to be browsed.
    const ServerTable::Grants may = connection.readOnly() ? ServerTable::Grants{}
                                                          : ServerTable::Grants{flag(0, 3), flag(0, 4), flag(0, 5)};
    const std::string oid = PQgetvalue(rows, 0, 13);
    const std::string version = PQgetvalue(rows, 0, 14);
    std::vector<ServerTable::Column> columns;
    std::vector<std::pair<int, int>> keyPlaces; // place in the key, column
    for (int row = 0; row < PQntuples(rows); ++row) {
        ServerTable::Column column;
        column.name = PQgetvalue(rows, row, 6);
        column.type = unsigned(std::stoul(PQgetvalue(rows, row, 7)));
        column.modifier = std::stoi(PQgetvalue(rows, row, 8));
        column.notNull = flag(row, 9);
        column.hasDefault = flag(row, 10);
        column.generated = flag(row, 11);
        column.operatorSchema = PQgetvalue(rows, row, 15);
        column.typeName = quoteIdentifier(PQgetvalue(rows, row, 16)) + "." + quoteIdentifier(PQgetvalue(rows, row, 17));
        if (!PQgetisnull(rows, row, 12))
            keyPlaces.emplace_back(std::stoi(PQgetvalue(rows, row, 12)), int(columns.size()));
        columns.push_back(column);
    }
    std::sort(keyPlaces.begin(), keyPlaces.end());
    std::vector<int> primaryKey;
    for (const auto &place : keyPlaces)
        primaryKey.push_back(place.second);

    const std::string quoted = quoteIdentifier(connection.schema()) + "." + quoteIdentifier(table);
    if (primaryKey.empty() || (kind != 'r' && kind != 'p')) {
        // Without a primary key nothing names one row for certain: the rows can be browsed as a
        // result, in the server's order, and not changed.
        std::vector<std::string> names;
        for (const ServerTable::Column &column : columns)
            names.push_back(quoteIdentifier(column.name));
        return ServerQuery::browse(database, "SELECT " + joined(names, ", ") + " FROM " + quoted);
    }
    auto opened = std::make_unique<ServerTable>(connection, database.directory, quoted, oid, columns, primaryKey, may, version);
    descriptions()[{&connection, stem}] =
        Description{oid, version, table, columns, primaryKey, checkAndFirstStatement(*opened)};
    return opened;
}

} // namespace engine
