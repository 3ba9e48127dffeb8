// ServerTable: a table's record operations, each one keyed statement.
#include "server/ServerTable.h"

#include "common/Paths.h"
#include "common/SqlText.h"
#include "common/Wait.h"
#include "server/ServerConnection.h"

#include <libpq-fe.h>

#include <algorithm>
#include <map>
#include <utility>

namespace engine {

namespace {

std::string marker(int number)
{
    return "$" + std::to_string(number);
}

std::string op(const char *symbol, const std::string &schema = "pg_catalog")
{
    return qualifiedOperator(symbol, schema);
}

// Writes of this process to each table (connection string and table), through any table
// object: they make every object's samples of that table stale at once.
std::map<std::string, std::uint64_t> &ownWriteCounts()
{
    static std::map<std::string, std::uint64_t> counts;
    return counts;
}

} // namespace

std::string qualifiedOperator(const char *symbol, const std::string &schema)
{
    return " OPERATOR(" + quoteIdentifier(schema) + "." + symbol + ") ";
}

ServerTable::ServerTable(ServerConnection &connection, const std::string &directory, const std::string &table,
                         const std::string &oid, const std::vector<Column> &columns,
                         const std::vector<int> &primaryKey, Grants grants, const std::string &version)
    : m_connection(connection)
    , m_directory(directory)
    , m_quotedTable(table)
    , m_columns(columns)
    , m_primaryKey(primaryKey)
    , m_grants(grants)
    , m_oid(oid)
    , m_positions(primaryKey.size())
    , m_version(version)
{
    std::vector<std::string> names, ascending, descending;
    for (const Column &column : m_columns) {
        FieldDef field = serverField(column.name, column.type, column.modifier);
        field.required = column.notNull && !column.hasDefault;
        field.readOnly = column.generated;
        m_fields.push_back(field);
        names.push_back(quoteIdentifier(column.name));
    }
    for (std::size_t i = 0; i < m_primaryKey.size(); ++i) {
        const std::string &name = names[std::size_t(m_primaryKey[i])];
        ascending.push_back(name);
        descending.push_back(name + " DESC");
    }
    const std::string select = "SELECT " + joined(names, ", ") + " FROM " + m_quotedTable;
    const std::string byKey = " ORDER BY " + joined(ascending, ", ");
    const std::string byKeyDescending = " ORDER BY " + joined(descending, ", ");
    m_returning = " RETURNING " + joined(names, ", ");
    m_first = select + byKey + " LIMIT 1";
    m_last = select + byKeyDescending + " LIMIT 1";
    m_next = select + " WHERE " + keyCompare(">", 1) + byKey + " LIMIT 1";
    m_prior = select + " WHERE " + keyCompare("<", 1) + byKeyDescending + " LIMIT 1";
    m_reread = select + " WHERE " + keyCompare("=", 1);
    // In the key's order, as next and prior read, so that the server walks the key's index for
    // one step whatever plan it keeps for the statement.
    m_neighbours = "SELECT (SELECT 1 FROM " + m_quotedTable + " WHERE " + keyCompare("<", 1) + byKeyDescending
                   + " LIMIT 1) IS NOT NULL, (SELECT 1 FROM " + m_quotedTable + " WHERE " + keyCompare(">", 1) + byKey
                   + " LIMIT 1) IS NOT NULL";
    // Statements that the samples serve begin with the table's change stamp ($1): the server's
    // count of the rows inserted into and deleted from it. A LEFT JOIN gives the stamp where no
    // row follows.
    const std::string stamp = "pg_catalog.pg_stat_get_tuples_inserted($1::pg_catalog.oid)" + op("+")
                              + "pg_catalog.pg_stat_get_tuples_deleted($1::pg_catalog.oid)";
    const std::string withStamp = "SELECT x.stamp, f.* FROM (SELECT " + stamp + " AS stamp) x LEFT JOIN LATERAL (";
    // A look for changes counts updated rows too: any record of the table may be shown.
    const std::string withChanges =
        "SELECT x.stamp, f.* FROM (SELECT " + changeStamp("$1::pg_catalog.oid") + " AS stamp) x LEFT JOIN LATERAL (";
    m_lookByKey = withChanges + select + " WHERE " + keyCompare("=", 2) + ") f ON true";
    m_lookFirst = withChanges + m_first + ") f ON true";
    m_stamp = "SELECT " + stamp;
    std::vector<std::string> keyNames;
    for (int column : m_primaryKey)
        keyNames.push_back(names[std::size_t(column)]);
    const std::string keyList = joined(keyNames, ", ");
    // A slice of the walk: the next $2 keys (a multiple of Spacing) after $3... (none for the
    // first), of which only the samples (every Spacing-th from the first) and the slice's last
    // come back, numbered. The keys come in the key's order from the LIMIT below the numbering,
    // which takes them in that order (a window of its own would sort what is sorted already).
    auto walk = [&](bool after) {
        return withStamp + "SELECT s.n, " + keyList + " FROM (SELECT pg_catalog.row_number() OVER () AS n, " + keyList
               + " FROM (SELECT " + keyList + " FROM " + m_quotedTable
               + (after ? " WHERE " + keyCompare(">", 3) : std::string()) + byKey
               + " LIMIT $2::pg_catalog.int8) r) s WHERE ((s.n" + op("-") + "1)" + op("%")
               + std::to_string(KeyPositions::Spacing) + ")" + op("=") + "0 OR s.n" + op("=")
               + "$2::pg_catalog.int8) f ON true ORDER BY f.n";
    };
    m_walkFirst = walk(false);
    m_walkOn = walk(true);
    // A record from its sample: at most Spacing - 1 steps on in the key's order.
    m_fromSample = withStamp + select + " WHERE " + keyCompare(">=", 3) + byKey + " LIMIT 1 OFFSET $2::pg_catalog.int8) f ON true";
    // The end of the table from its last sample on: at most Spacing keys.
    m_walkTail = withStamp + "SELECT " + keyList + " FROM " + m_quotedTable + " WHERE " + keyCompare(">=", 2) + byKey
                 + " LIMIT " + std::to_string(KeyPositions::Spacing) + ") f ON true";
    // Back from a record to the nearest sample before it.
    m_walkBack = withStamp + "SELECT " + keyList + " FROM " + m_quotedTable + " WHERE " + keyCompare("<", 2)
                 + byKeyDescending + " LIMIT " + std::to_string(KeyPositions::Spacing) + ") f ON true";
    m_countBefore = "SELECT pg_catalog.count(*) FROM " + m_quotedTable + " WHERE " + keyCompare("<", 1);
}

Record ServerTable::recordAt(const pg_result *result, int firstColumn) const
{
    Record record;
    for (int column = firstColumn; column < PQnfields(result); ++column)
        record.values.push_back(serverValue(result, 0, column));
    for (int column : m_primaryKey)
        record.key.push_back(record.values[std::size_t(column)]);
    return record;
}

ServerConnection &ServerTable::connection() const
{
    return m_connection.actingFor(m_directory);
}

std::optional<Record> ServerTable::fetch(const std::string &sql, const std::vector<Value> &parameters)
{
    m_firstKept = false;
    ServerResult result = connection().execPrepared(sql, parameters, m_version, ServerConnection::Repeat::ReadOnce);
    if (PQntuples(result.get()) == 0)
        return std::nullopt;
    return recordAt(result.get());
}

void ServerTable::setFirst(std::optional<Record> first, std::int64_t changeStamp)
{
    m_keptFirst = std::move(first);
    m_firstKept = true;
    m_stampLooked = changeStamp;
}

std::string ServerTable::changeStamp(const std::string &oid)
{
    std::string stamp;
    for (const char *counted : {"inserted", "updated", "deleted"})
        stamp += (stamp.empty() ? "" : op("+")) + "pg_catalog.pg_stat_get_tuples_" + counted + "(" + oid + ")";
    return stamp;
}

std::optional<Record> ServerTable::first()
{
    // The first record read with the open serves the data set's first look at the table.
    if (m_firstKept) {
        m_firstKept = false;
        return std::move(m_keptFirst);
    }
    if (m_stampLooked >= 0)
        return fetch(m_first, {});
    // The first read of the table marks its change stamp too, in the same statement.
    ServerResult result = connection().execPrepared(m_lookFirst, {Value::fromText(m_oid)}, m_version,
                                                    ServerConnection::Repeat::ReadOnce);
    m_stampLooked = serverValue(result.get(), 0, 0).integer;
    if (PQgetisnull(result.get(), 0, 1 + m_primaryKey.front()))
        return std::nullopt;
    return recordAt(result.get(), 1);
}

std::optional<Record> ServerTable::last()
{
    return fetch(m_last, {});
}

std::optional<Record> ServerTable::next(const Record &from)
{
    return fetch(m_next, from.key);
}

std::optional<Record> ServerTable::prior(const Record &from)
{
    return fetch(m_prior, from.key);
}

Cursor::Neighbours ServerTable::neighbours(const Record &at)
{
    m_firstKept = false;
    ServerResult result = connection().execPrepared(m_neighbours, at.key, m_version, ServerConnection::Repeat::ReadOnce);
    auto yes = [&](int column) { return *PQgetvalue(result.get(), 0, column) == 't'; };
    return {yes(0), yes(1)};
}

std::optional<Record> ServerTable::reread(const Record &record)
{
    return fetch(m_reread, record.key);
}

std::optional<Record> ServerTable::seek(std::int64_t recNo)
{
    if (recNo < 1)
        return std::nullopt;
    for (int attempt = 0;; ++attempt) {
        if (!m_positions.complete() && m_positions.counted() < recNo)
            walkPositions(recNo);
        if (recNo > m_positions.counted())
            return std::nullopt;
        const auto anchor = m_positions.anchor(recNo);
        std::vector<Value> parameters{Value::fromText(m_oid), Value::fromInteger(anchor.second)};
        parameters.insert(parameters.end(), anchor.first, anchor.first + m_primaryKey.size());
        m_firstKept = false;
        ServerResult result =
            connection().execPrepared(m_fromSample, parameters, m_version, ServerConnection::Repeat::ReadOnce);
        // The table changed since the walk: the samples are made anew, once.
        if (!positionsHold(result.get()) && attempt == 0)
            continue;
        if (PQntuples(result.get()) == 0 || PQgetisnull(result.get(), 0, 1 + m_primaryKey.front()))
            return std::nullopt;
        return recordAt(result.get(), 1);
    }
}

std::int64_t ServerTable::count()
{
    refresh();
    walkPositions(INT64_MAX);
    return m_positions.counted();
}

std::int64_t ServerTable::fetchedCount()
{
    // A small table is counted at once; a larger one goes on between events.
    return m_positions.firstLook(FirstWalkRows, [this](std::int64_t until) { walkPositions(until); });
}

bool ServerTable::readSlice(std::size_t rows)
{
    return m_positions.slice(std::max<std::int64_t>(std::int64_t(rows), WalkSliceRows),
                             [this](std::int64_t until) { walkPositions(until); });
}

void ServerTable::stopReading()
{
    m_positions.stop();
}

void ServerTable::readOn() noexcept
{
    m_positions.readOn();
}

void ServerTable::refresh()
{
    if (!m_positions.started())
        return;
    ServerResult result = connection().execPrepared(m_stamp, {Value::fromText(m_oid)}, m_version,
                                                    ServerConnection::Repeat::ReadOnce);
    positionsHold(result.get());
}

void ServerTable::walkAgain()
{
    // Whoever wanted the walk to go on between events still does.
    m_positions.restart();
    m_positionsStamp = {};
}

std::vector<Value> ServerTable::keyAt(const pg_result *result, int row, int firstColumn) const
{
    std::vector<Value> key;
    for (std::size_t i = 0; i < m_primaryKey.size(); ++i)
        key.push_back(serverValue(result, row, firstColumn + int(i)));
    return key;
}

ServerTable::Stamp ServerTable::stampOf(const pg_result *result) const
{
    // This process's own writes count too: the server's statistics have them only later.
    return {PQntuples(result) > 0 ? serverValue(result, 0, 0).integer : -1, ownWrites()};
}

bool ServerTable::positionsHold(const pg_result *result)
{
    if (m_positions.started() && stampOf(result) == m_positionsStamp)
        return true;
    walkAgain();
    return false;
}

void ServerTable::walkPositions(std::int64_t until)
{
    constexpr std::int64_t Spacing = KeyPositions::Spacing;
    std::vector<Value> parameters, samples, last;
    // A table that others change all the time would keep the walk beginning anew: after two
    // new beginnings it takes the samples as they come (a number may then be a few records off).
    int restarts = 0;
    auto changed = [&](const pg_result *rows) {
        if (restarts >= 2 || stampOf(rows) == m_positionsStamp)
            return false;
        ++restarts;
        walkAgain();
        return true;
    };
    while (!m_positions.complete() && m_positions.counted() < until) {
        const bool fresh = !m_positions.started();
        // Slices of whole samples, so that every slice begins with one.
        std::int64_t slice = std::max<std::int64_t>(WalkSliceRows, std::min<std::int64_t>(until - m_positions.counted(), 1 << 20));
        slice = (slice + Spacing - 1) / Spacing * Spacing;
        parameters = {Value::fromText(m_oid), Value::fromInteger(slice)};
        if (!fresh)
            parameters.insert(parameters.end(), m_positions.lastWalked().begin(), m_positions.lastWalked().end());
        ServerResult result = connection().execPrepared(fresh ? m_walkFirst : m_walkOn, parameters, m_version,
                                                        ServerConnection::Repeat::ReadOnce);
        const pg_result *rows = result.get();
        if (fresh) {
            m_positionsStamp = stampOf(rows);
        } else if (changed(rows)) {
            // The table changed under the walk: it begins again.
            continue;
        }
        // Each row: the stamp, its number in the slice, the key.
        samples.clear();
        last.clear();
        std::int64_t sampleCount = 0;
        for (int row = 0; row < PQntuples(rows) && !PQgetisnull(rows, row, 1); ++row) {
            const std::int64_t n = serverValue(rows, row, 1).integer;
            std::vector<Value> key = keyAt(rows, row, 2);
            if ((n - 1) % Spacing == 0) {
                samples.insert(samples.end(), key.begin(), key.end());
                ++sampleCount;
            }
            if (n == slice)
                last = std::move(key);
        }
        if (!last.empty()) {
            m_positions.advance(slice, samples, last);
            continue;
        }
        // The table ends in this slice: after its last sample come fewer than Spacing keys.
        std::int64_t walked = 0;
        if (sampleCount > 0) {
            parameters = {Value::fromText(m_oid)};
            parameters.insert(parameters.end(), samples.end() - std::ptrdiff_t(m_primaryKey.size()), samples.end());
            ServerResult tail = connection().execPrepared(m_walkTail, parameters, m_version,
                                                          ServerConnection::Repeat::ReadOnce);
            if (changed(tail.get()))
                continue;
            int tailRows = 0;
            while (tailRows < PQntuples(tail.get()) && !PQgetisnull(tail.get(), tailRows, 1))
                ++tailRows;
            // The last sample went meanwhile: the walk begins again.
            if (tailRows == 0 && restarts < 2) {
                ++restarts;
                walkAgain();
                continue;
            }
            walked = (sampleCount - 1) * Spacing + std::max(tailRows, 1);
            last = tailRows > 0 ? keyAt(tail.get(), tailRows - 1, 1)
                                : std::vector<Value>(samples.end() - std::ptrdiff_t(m_primaryKey.size()), samples.end());
        }
        m_positions.advance(walked, samples, last);
        m_positions.finish(m_positions.lastWalked());
    }
}

std::uint64_t ServerTable::ownWrites() const
{
    const std::string connection = m_connection.database().connection + '\n';
    return ownWriteCounts()[connection + m_quotedTable] + ownWriteCounts()[connection];
}

void noteWriteToEveryTable(const ServerConnection &connection)
{
    ++ownWriteCounts()[connection.database().connection + '\n'];
}

Cursor::Change ServerTable::lookForChanges(const Record *current, bool mayRead)
{
    const std::uint64_t own = ownWrites();
    const bool ownMoved = m_ownWritesLooked && own != *m_ownWritesLooked;
    m_ownWritesLooked = own;
    if (ownMoved)
        return Change::Some;
    // A look that nobody asked for never connects: where the connection went (given up on a
    // server that stopped answering), the person's next action connects again, under its own wait.
    if (!mayRead || !m_connection.connected())
        return Change::Unknown;
    std::vector<Value> parameters{Value::fromText(m_oid)};
    if (current)
        parameters.insert(parameters.end(), current->key.begin(), current->key.end());
    ServerResult result = connection().execPrepared(current ? m_lookByKey : m_lookFirst, parameters, m_version,
                                                    ServerConnection::Repeat::ReadOnce);
    const pg_result *row = result.get();
    // The server's count of rows inserted, updated and deleted tells of records other than the
    // one shown, once the session that changed them has reported its statistics.
    const std::int64_t stamp = serverValue(row, 0, 0).integer;
    const bool stampMoved = m_stampLooked >= 0 && stamp != m_stampLooked;
    m_stampLooked = stamp;
    std::optional<Record> now;
    if (!PQgetisnull(row, 0, 1 + m_primaryKey.front()))
        now = recordAt(row, 1);
    const bool recordMoved = current ? !now || now->values != current->values : bool(now);
    return stampMoved || recordMoved ? Change::Some : Change::None;
}

void ServerTable::wrote()
{
    ++ownWriteCounts()[m_connection.database().connection + '\n' + m_quotedTable];
}

std::int64_t ServerTable::countBefore(const Record &record)
{
    if (m_positions.complete()) {
        std::vector<Value> parameters{Value::fromText(m_oid)};
        parameters.insert(parameters.end(), record.key.begin(), record.key.end());
        ServerResult result =
            connection().execPrepared(m_walkBack, parameters, m_version, ServerConnection::Repeat::ReadOnce);
        const pg_result *rows = result.get();
        if (positionsHold(rows)) {
            std::int64_t stepped = 0;
            for (int row = 0; row < PQntuples(rows) && !PQgetisnull(rows, row, 1); ++row) {
                ++stepped;
                if (std::optional<std::int64_t> before = m_positions.recordsBefore(keyAt(rows, row, 1)))
                    return *before + stepped;
            }
            if (stepped < KeyPositions::Spacing)
                return stepped;
        }
    }
    ServerResult result = connection().exec(m_countBefore, record.key, ServerConnection::Repeat::ReadOnce);
    return serverValue(result.get(), 0, 0).integer;
}

// The key compared with the parameters from firstParameter on, by the operators of the key's types:
// one row comparison where they all come from one schema (the server walks its index with it),
// else the same order spelt out column by column.
std::string ServerTable::keyCompare(const char *symbol, int firstParameter) const
{
    const bool equal = std::string(symbol) == "=";
    std::vector<std::string> columns, markers;
    bool oneSchema = true;
    for (std::size_t i = 0; i < m_primaryKey.size(); ++i) {
        const Column &column = m_columns[std::size_t(m_primaryKey[i])];
        columns.push_back(quoteIdentifier(column.name));
        // Of the key's type: a value of a composite type, say, cannot be read as an anonymous one.
        markers.push_back(marker(firstParameter + int(i)) + "::" + column.typeName);
        oneSchema = oneSchema && column.operatorSchema == m_columns[std::size_t(m_primaryKey[0])].operatorSchema;
    }
    const std::string &schema = m_columns[std::size_t(m_primaryKey[0])].operatorSchema;
    if (oneSchema)
        return "(" + joined(columns, ", ") + ")" + op(symbol, schema) + "(" + joined(markers, ", ") + ")";
    // (a, b) >= ($1, $2): a > $1 OR (a = $1 AND b >= $2)
    const std::string inclusive = symbol;
    const char *strict = inclusive == ">=" ? ">" : inclusive == "<=" ? "<" : symbol;
    std::string text;
    for (std::size_t i = m_primaryKey.size(); i-- > 0;) {
        const std::string &own = m_columns[std::size_t(m_primaryKey[i])].operatorSchema;
        const std::string step = columns[i] + op(text.empty() ? symbol : strict, own) + markers[i];
        if (text.empty())
            text = step;
        else if (equal)
            text = columns[i] + op("=", own) + markers[i] + " AND " + text;
        else
            text = "(" + step + " OR (" + columns[i] + op("=", own) + markers[i] + " AND " + text + "))";
    }
    return "(" + text + ")";
}

// Every column as it was read: compared as the server keeps it, texts byte for byte (a collation
// that takes "ANNA" for "Anna" must not hide another program's change), and every other type
// through the text its own output makes, which is the text that was read: a cast to text may
// differ from it (an inet's names its mask, a char(n) domain's drops the padding). NULL matches
// NULL alone.
std::string ServerTable::unchanged(int firstParameter) const
{
    std::vector<std::string> checks;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const std::string column = quoteIdentifier(m_columns[i].name);
        const std::string value = marker(firstParameter + int(i));
        std::string equal;
        if (isTextType(m_columns[i].type))
            equal = column + " COLLATE pg_catalog.\"C\"" + op("=") + value;
        else if (comparesDirectly(m_columns[i].type))
            equal = column + op("=") + value;
        if (!equal.empty()) {
            checks.push_back("(" + equal + " OR (" + column + " IS NULL AND " + value + " IS NULL))");
            continue;
        }
        // Each side as a literal, NULL as the word: IS NULL would take a composite whose fields
        // are all NULL for NULL.
        checks.push_back("pg_catalog.format('%L', " + column + ") COLLATE pg_catalog.\"C\"" + op("=")
                         + "pg_catalog.format('%L', " + value + "::pg_catalog.text)");
    }
    return joined(checks, " AND ");
}

Record ServerTable::insert(const std::vector<Value> &values, const std::vector<bool> &assigned)
{
    m_firstKept = false;
    std::vector<std::string> columns, markers;
    std::vector<Value> bound;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (!assigned[i])
            continue;
        requireValue(m_fields[i], values[i]);
        columns.push_back(quoteIdentifier(m_columns[i].name));
        bound.push_back(values[i]);
        markers.push_back(marker(int(bound.size())));
    }
    // The new row as stored (a default, a sequence, a trigger may have made it differ from what
    // was typed) comes back from the insert itself.
    const std::string sql = (columns.empty() ? "INSERT INTO " + m_quotedTable + " DEFAULT VALUES"
                                             : "INSERT INTO " + m_quotedTable + " (" + joined(columns, ", ")
                                                   + ") VALUES (" + joined(markers, ", ") + ")")
                            + m_returning;
    // A record that is not there yet has no key to remember.
    ServerResult result = write(sql, bound, {});
    heardCommit();
    if (PQntuples(result.get()) == 0)
        throw EngineError(RecordNotInsertedCode, problem::RecordDropped{});
    wrote();
    if (PQntuples(result.get()) > 1)
        throw EngineError(RecordNotInsertedCode, problem::RecordMultiplied{});
    return recordAt(result.get());
}

Record ServerTable::update(const Record &original, const std::vector<Value> &values)
{
    m_firstKept = false;
    std::vector<std::string> assignments;
    std::vector<Value> parameters;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (values[i] == original.values[i])
            continue;
        requireValue(m_fields[i], values[i]);
        parameters.push_back(values[i]);
        assignments.push_back(quoteIdentifier(m_columns[i].name) + " = " + marker(int(parameters.size())));
    }
    if (assignments.empty())
        return original;
    const int keyFirst = int(parameters.size()) + 1;
    const int valuesFirst = keyFirst + int(original.key.size());
    parameters.insert(parameters.end(), original.key.begin(), original.key.end());
    parameters.insert(parameters.end(), original.values.begin(), original.values.end());
    const bool mayBeWritten = m_mayBeWritten == original.key;
    ServerResult result = write("UPDATE " + m_quotedTable + " SET " + joined(assignments, ", ") + " WHERE "
                                    + keyCompare("=", keyFirst) + " AND " + unchanged(valuesFirst) + m_returning,
                                parameters, original.key);
    heardCommit();
    if (PQntuples(result.get()) != 1)
        throwUnwritten(original, Write::Update, mayBeWritten);
    Record updated = recordAt(result.get());
    // A record that moved in the key's order moves the others' numbers.
    if (updated.key != original.key)
        wrote();
    return updated;
}

void ServerTable::remove(const Record &original)
{
    m_firstKept = false;
    std::vector<Value> parameters = original.key;
    parameters.insert(parameters.end(), original.values.begin(), original.values.end());
    const bool mayBeWritten = m_mayBeWritten == original.key;
    ServerResult result = write("DELETE FROM " + m_quotedTable + " WHERE " + keyCompare("=", 1) + " AND "
                                    + unchanged(int(original.key.size()) + 1),
                                parameters, original.key);
    heardCommit();
    // An earlier delete of it that went through after all leaves it gone.
    if (std::string(PQcmdTuples(result.get())) != "1" && !(mayBeWritten && !reread(original)))
        throwUnwritten(original, Write::Delete, mayBeWritten);
    wrote();
}

ServerResult ServerTable::write(const std::string &sql, const std::vector<Value> &parameters, const std::vector<Value> &key)
{
    m_mayBeWritten = key;
    try {
        const ServerConnection::Changing changing(connection());
        ServerResult result = connection().execPrepared(sql, parameters, m_version);
        // Where the person stopped it, the call may have been given up before this answer.
        if (!waitStopped())
            m_mayBeWritten.reset();
        return result;
    } catch (const EngineError &error) {
        if (!error.is<problem::ChangeUnanswered>())
            m_mayBeWritten.reset();
        throw;
    }
}

void ServerTable::heardCommit()
{
    m_warning.reset();
    if (connection().takeUnconfirmedCommit())
        m_warning = EngineError(ServerCode, problem::CommitUnconfirmed{});
}

std::optional<EngineError> ServerTable::takeWarning()
{
    return std::exchange(m_warning, std::nullopt);
}

} // namespace engine
