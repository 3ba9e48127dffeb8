// TableFile: table discovery, keyed navigation and checked writes.
#include "files/TableFile.h"

#include "common/EngineError.h"
#include "common/Paths.h"
#include "common/SqlText.h"
#include "files/Session.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace engine {

namespace {

// Tests joined by AND as a balanced tree: the expression's depth grows with the logarithm of the
// number of tests, so a table of a thousand columns stays within SQLite's depth limit.
std::string balancedAnd(const std::vector<std::string> &tests, std::size_t begin, std::size_t end)
{
    if (end - begin == 1)
        return tests[begin];
    const std::size_t middle = begin + (end - begin) / 2;
    return "(" + balancedAnd(tests, begin, middle) + " AND " + balancedAnd(tests, middle, end) + ")";
}

bool writable(const std::string &path)
{
#ifdef _WIN32
    (void)path;
    return true;
#else
    return ::access(path.c_str(), W_OK) == 0;
#endif
}

// Resets a statement when a fetch is done, so that no read lock outlives it.
struct ResetOnExit
{
    Statement &statement;
    ~ResetOnExit() { statement.reset(); }
};

// Rolls back a write transaction that did not reach its commit.
struct Transaction
{
    explicit Transaction(Session &session) : session(session) { session.begin(); }
    ~Transaction()
    {
        if (!committed)
            session.rollback();
    }
    void commit()
    {
        session.commit();
        committed = true;
    }
    Session &session;
    bool committed = false;
};

} // namespace

TableFile::TableFile(const std::string &directory, const std::string &fileName)
    : m_session(Session::instance())
{
    m_directory = resolvePath(directory);
    std::error_code error;
    if (!fs::is_directory(m_directory, error))
        throw EngineError(FileMissingCode, problem::DirectoryMissing{directory});
    const fs::path file = fs::path(m_directory) / resolveFileName(m_directory, fileName);
    if (!fs::is_regular_file(file, error))
        throw EngineError(FileMissingCode, problem::TableMissing{fileName, directory});
    m_path = file.string();
    const FileAtWork named(m_path);
    m_schema = m_session.attach(m_path, &m_identity);
    try {
        m_table = tableInFile(m_session, m_schema, file.filename().string());
        m_quotedTable = quoteIdentifier(m_schema) + "." + quoteIdentifier(m_table);
        readColumns();
        chooseKey();
        m_readOnly = m_session.isReadOnly(m_schema) || !writable(m_path) || !writable(m_directory);

        const std::string select = selectFrom();
        std::vector<std::string> ascending, descending, markers;
        for (std::size_t i = 0; i < m_keyColumns.size(); ++i) {
            ascending.push_back(m_keyColumns[i]);
            descending.push_back(m_keyColumns[i] + " DESC");
            markers.push_back("?" + std::to_string(i + 1));
        }
        sqlite3 *db = m_session.handle();
        m_first = Statement(db, select + " ORDER BY " + joined(ascending, ", ") + " LIMIT 1");
        m_last = Statement(db, select + " ORDER BY " + joined(descending, ", ") + " LIMIT 1");
        m_next = Statement(db, select + " WHERE " + keyCompare(KeyAfter) + " ORDER BY " + joined(ascending, ", ")
                                   + " LIMIT 1");
        m_prior = Statement(db, select + " WHERE " + keyCompare(KeyBefore) + " ORDER BY " + joined(descending, ", ")
                                    + " LIMIT 1");
        m_byKey = Statement(db, select + " WHERE " + matchClause(1));
        m_fromSample = Statement(db, select + " WHERE " + keyCompare(KeyAtOrAfter) + " ORDER BY "
                                         + joined(ascending, ", ") + " LIMIT 1 OFFSET ?"
                                         + std::to_string(m_keyColumns.size() + 1));
        const std::string keys = "SELECT " + joined(m_keyColumns, ", ") + " FROM " + m_quotedTable;
        m_walkFirst = Statement(db, keys + " ORDER BY " + joined(ascending, ", "));
        m_walkOn = Statement(db, keys + " WHERE " + keyCompare(KeyAfter) + " ORDER BY " + joined(ascending, ", "));
        m_walkBack = Statement(db, keys + " WHERE " + keyCompare(KeyBefore) + " ORDER BY " + joined(descending, ", "));
        m_walkLast = Statement(db, keys + " ORDER BY " + joined(descending, ", ") + " LIMIT 1");
        m_countBefore = Statement(db, "SELECT count(*) FROM " + m_quotedTable + " WHERE " + keyCompare(KeyBefore));
        m_positions = KeyPositions(m_keyColumns.size());
        m_dataVersion = Statement(db, "PRAGMA " + quoteIdentifier(m_schema) + ".data_version");
    } catch (...) {
        closeStatements();
        m_session.release(m_schema);
        throw;
    }
}

TableFile::~TableFile()
{
    closeStatements();
    m_session.release(m_schema);
}

// Statements go before the file is let go: a detach waits for none.
void TableFile::closeStatements()
{
    for (Statement *statement : {&m_first, &m_last, &m_next, &m_prior, &m_byKey, &m_fromSample, &m_walkFirst,
                                 &m_walkOn, &m_walkBack, &m_walkLast, &m_countBefore, &m_dataVersion})
        *statement = Statement();
    m_updates.clear();
}

// The table named (exactly, else the only one that differs in case alone); where none is named,
// the one whose name is the file's name without extension, else the file's only table.
std::string tableInFile(Session &session, const std::string &schema, const std::string &fileName,
                        const std::string &table)
{
    Statement tables(session.handle(), "SELECT name FROM " + quoteIdentifier(schema)
                                           + ".sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                                             "ESCAPE '\\' ORDER BY name");
    std::vector<std::string> names;
    while (tables.step())
        names.push_back(tables.column(0).toText());
    const TableForFile named = table.empty() ? tableForFile(names, fileName) : tableNamed(names, table);
    if (!named.name.empty())
        return named.name;
    if (!table.empty())
        throw EngineError(NoTableCode, problem::TableNotInFile{fileName, table, listedNames(names)});
    // A file holds one table: a copy made by another tool keeps its table's own name.
    if (names.size() == 1 && !named.several)
        return names.front();
    if (names.empty())
        throw EngineError(NoTableCode, problem::NoTableInFile{fileName});
    throw EngineError(NoTableCode, problem::SeveralTables{fileName, tableStem(fileName), listedNames(names)});
}

void TableFile::readColumns()
{
    Statement columns(m_session.handle(),
                      "SELECT name, type, \"notnull\", pk, hidden FROM pragma_table_xinfo(?1, ?2) WHERE hidden <> 1");
    columns.bind(1, Value::fromText(m_table));
    columns.bind(2, Value::fromText(m_schema));
    std::vector<std::pair<std::int64_t, int>> primaryKey;
    while (columns.step()) {
        FieldDef field = describeColumn(columns.column(0).toText(), columns.column(1).toText());
        field.required = columns.column(2).integer != 0;
        field.readOnly = columns.column(4).integer != 0;
        if (columns.column(3).integer > 0)
            primaryKey.emplace_back(columns.column(3).integer, int(m_fields.size()));
        m_fields.push_back(field);
    }
    if (m_fields.empty())
        throw EngineError(NoTableCode, problem::NoFields{m_table});
    std::sort(primaryKey.begin(), primaryKey.end());
    for (const auto &column : primaryKey)
        m_primaryKey.push_back(column.second);
}

// The order of the records and what finds one: the primary key, else the rowid.
void TableFile::chooseKey()
{
    for (const char *candidate : {"rowid", "_rowid_", "oid"}) {
        const bool taken = std::any_of(m_fields.begin(), m_fields.end(), [candidate](const FieldDef &field) {
            return foldCase(field.name) == candidate;
        });
        if (taken)
            continue;
        sqlite3_stmt *probe = nullptr;
        const std::string sql = std::string("SELECT ") + candidate + " FROM " + m_quotedTable + " LIMIT 0";
        const bool hasRowid = sqlite3_prepare_v2(m_session.handle(), sql.c_str(), -1, &probe, nullptr) == SQLITE_OK;
        sqlite3_finalize(probe);
        if (hasRowid)
            m_rowid = candidate;
        break;
    }
    if (m_rowid.empty() && m_primaryKey.empty())
        throw EngineError(NoTableCode, problem::NoKey{m_table});

    // Only a lone INTEGER PRIMARY KEY without DESC is the rowid itself; any other key has an
    // index of its own, which SQLite lists with origin "pk".
    bool rowidAlias = !m_rowid.empty() && m_primaryKey.size() == 1
                      && foldCase(m_fields[std::size_t(m_primaryKey[0])].declaredType) == "integer";
    if (rowidAlias) {
        Statement keyIndex(m_session.handle(), "SELECT 1 FROM pragma_index_list(?1, ?2) WHERE origin = 'pk'");
        keyIndex.bind(1, Value::fromText(m_table));
        keyIndex.bind(2, Value::fromText(m_schema));
        rowidAlias = !keyIndex.step();
    }
    if (rowidAlias)
        m_fields[std::size_t(m_primaryKey[0])] = [&] {
            FieldDef field = m_fields[std::size_t(m_primaryKey[0])];
            field.kind = FieldKind::LargeInt;
            field.minimum = INT64_MIN;
            field.maximum = INT64_MAX;
            return field;
        }();

    // Primary key order, NULLs first as SQLite sorts them, with the rowid to break ties where the
    // key may repeat (NULLs in a rowid table's key).
    const bool usePrimaryKey = !m_primaryKey.empty() && !rowidAlias;
    if (usePrimaryKey) {
        for (int index : m_primaryKey) {
            m_keyColumns.push_back(quoteIdentifier(m_fields[std::size_t(index)].name));
            // A WITHOUT ROWID table's key is never NULL, whatever its columns declare.
            m_nullableKey = m_nullableKey || (!m_rowid.empty() && !m_fields[std::size_t(index)].required);
        }
    }
    if (!m_rowid.empty())
        m_keyColumns.push_back(m_rowid);
    m_keyIsRowidOnly = m_keyColumns.size() == 1 && !m_rowid.empty();
}

// The records after, before or at and after the key bound to ?1..?n in key order. Row values
// compare fastest, but treat NULL as unknown; where a key column may hold NULL, each column is
// compared as ORDER BY sorts it, NULL first.
std::string TableFile::keyCompare(KeyRange range) const
{
    std::vector<std::string> markers;
    for (std::size_t i = 0; i < m_keyColumns.size(); ++i)
        markers.push_back("?" + std::to_string(i + 1));
    if (!m_nullableKey) {
        const char *op = range == KeyAfter ? ">" : range == KeyBefore ? "<" : ">=";
        return "(" + joined(m_keyColumns, ", ") + ") " + op + " (" + joined(markers, ", ") + ")";
    }
    if (range == KeyAtOrAfter)
        return "NOT " + keyCompare(KeyBefore);
    const bool after = range == KeyAfter;
    std::string test;
    for (std::size_t i = m_keyColumns.size(); i-- > 0;) {
        const std::string &column = m_keyColumns[i];
        const std::string &marker = markers[i];
        const std::string beyond = after ? "(CASE WHEN " + marker + " IS NULL THEN " + column + " IS NOT NULL ELSE "
                                               + column + " > " + marker + " END)"
                                         : "(CASE WHEN " + marker + " IS NULL THEN 0 ELSE (" + column + " < " + marker
                                               + " OR " + column + " IS NULL) END)";
        test = test.empty() ? beyond : "(" + beyond + " OR (" + column + " IS " + marker + " AND " + test + "))";
    }
    return test;
}

std::string TableFile::selectFrom() const
{
    std::vector<std::string> columns = m_keyColumns;
    for (const FieldDef &field : m_fields)
        columns.push_back(quoteIdentifier(field.name));
    return "SELECT " + joined(columns, ", ") + " FROM " + m_quotedTable;
}

// What finds one record: the rowid where the table has one, else its primary key.
std::vector<std::string> TableFile::matchColumns() const
{
    if (!m_rowid.empty())
        return {m_rowid};
    std::vector<std::string> columns;
    for (int index : m_primaryKey)
        columns.push_back(quoteIdentifier(m_fields[std::size_t(index)].name));
    return columns;
}

std::string TableFile::matchClause(int firstParameter) const
{
    std::vector<std::string> tests;
    for (const std::string &column : matchColumns())
        tests.push_back(column + " = ?" + std::to_string(firstParameter + int(tests.size())));
    return joined(tests, " AND ");
}

// Every field still holds the value it was read with, NULLs and case included. A value over the
// size limit (tooLarge) cannot be compared without reading it: its field is passed over, and the
// null read in its place fills its parameter.
std::string TableFile::unchangedClause(int firstParameter, const std::vector<int> &tooLarge) const
{
    std::vector<std::string> tests;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const std::string parameter = "?" + std::to_string(firstParameter + int(i));
        if (std::find(tooLarge.begin(), tooLarge.end(), int(i)) != tooLarge.end())
            tests.push_back(parameter + " IS NULL");
        else
            tests.push_back(quoteIdentifier(m_fields[i].name) + " IS " + parameter + " COLLATE BINARY");
    }
    return balancedAnd(tests, 0, tests.size());
}

// The values of matchColumns(): the record's rowid, else its primary key's fields as it holds
// them (after an update, the new ones).
std::vector<Value> TableFile::matchValues(const Record &record) const
{
    if (!m_rowid.empty())
        return {record.key.back()};
    std::vector<Value> key;
    for (int index : m_primaryKey)
        key.push_back(record.values[std::size_t(index)]);
    return key;
}

Record TableFile::readRecord(const Statement &statement) const
{
    Record record;
    const int keys = int(m_keyColumns.size());
    for (int i = 0; i < keys; ++i)
        record.key.push_back(statement.column(i));
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        record.values.push_back(statement.column(keys + int(i)));
    return record;
}

bool TableFile::stale() const noexcept
{
    return identityOf(m_path) != std::optional<FileIdentity>(m_identity);
}

void TableFile::checkCurrent() const
{
    if (stale())
        throw EngineError(FileReplacedCode, problem::FileReplaced{m_path});
}

void TableFile::checkWritable()
{
    checkCurrent();
    // A write goes to the file as it is, never through pages of one copied over it since.
    writtenUnseen(fileState(), timesOf(m_path));
}

std::optional<Record> TableFile::fetch(Statement &statement, const std::vector<Value> &parameters)
{
    const FileAtWork file(m_path);
    checkCurrent();
    ResetOnExit reset{statement};
    return stepRecord(statement, parameters);
}

// Binds parameters to statement (a select of whole records) and reads the record it finds; the
// statement stays on it until it is reset.
std::optional<Record> TableFile::stepRecord(Statement &statement, const std::vector<Value> &parameters)
{
    statement.bindAll(parameters);
    try {
        if (!statement.step())
            return std::nullopt;
    } catch (const EngineError &error) {
        if ((error.code() & 0xFF) != SQLITE_TOOBIG)
            throw;
        return fetchAroundTooLarge(statement, parameters);
    }
    return readRecord(statement);
}

// The record that a select of whole records finds where one of its values is over the size
// limit, which fails the select and would keep every record behind it out of reach: its key is
// found alone, and each value read by itself, those over the limit as null and named tooLarge.
std::optional<Record> TableFile::fetchAroundTooLarge(const Statement &statement, const std::vector<Value> &parameters)
{
    const std::string select = selectFrom();
    const std::string &sql = statement.sql();
    if (sql.compare(0, select.size(), select) != 0)
        throw EngineError(SQLITE_TOOBIG, "string or blob too big", sql);
    sqlite3 *db = m_session.handle();
    Statement keys(db, "SELECT " + joined(m_keyColumns, ", ") + " FROM " + m_quotedTable + sql.substr(select.size()));
    keys.bindAll(parameters);
    if (!keys.step())
        return std::nullopt;
    Record record;
    for (std::size_t i = 0; i < m_keyColumns.size(); ++i)
        record.key.push_back(keys.column(int(i)));
    // By the rowid, else the primary key (never null without a rowid): that row alone is read.
    const std::vector<Value> match = m_rowid.empty() ? record.key : std::vector<Value>{record.key.back()};
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        Statement value(db, "SELECT " + quoteIdentifier(m_fields[i].name) + " FROM " + m_quotedTable + " WHERE "
                                + matchClause(1));
        value.bindAll(match);
        try {
            record.values.push_back(value.step() ? value.column(0) : Value::null());
        } catch (const EngineError &error) {
            if ((error.code() & 0xFF) != SQLITE_TOOBIG)
                throw;
            record.values.push_back(Value::null());
            record.tooLarge.push_back(int(i));
        }
    }
    return record;
}

std::optional<Record> TableFile::fetchByKey(const std::vector<Value> &key)
{
    return fetch(m_byKey, key);
}

std::optional<Record> TableFile::first()
{
    return fetch(m_first, {});
}

std::optional<Record> TableFile::last()
{
    return fetch(m_last, {});
}

std::optional<Record> TableFile::next(const Record &from)
{
    return fetch(m_next, from.key);
}

std::optional<Record> TableFile::prior(const Record &from)
{
    return fetch(m_prior, from.key);
}

std::optional<Record> TableFile::reread(const Record &record)
{
    return fetchByKey(matchValues(record));
}

TableFile::FileState TableFile::fileState()
{
    ResetOnExit reset{m_dataVersion};
    m_dataVersion.step();
    return {m_dataVersion.column(0).integer, m_session.writesTo(m_schema)};
}

Cursor::Change TableFile::lookForChanges(const Record *, bool)
{
    std::optional<FileState> now;
    try {
        const Session::NoLockWait quick(m_session);
        now = fileState();
    } catch (...) {
        // Locked by a writer this moment, or gone: the next look tells.
        return Change::None;
    }
    const bool moved = m_lookedAt && !(*now == *m_lookedAt);
    const std::optional<FileTimes> times = timesOf(m_path);
    const bool unseen = writtenUnseen(*now, times);
    m_lookedAt = now;
    m_timesSeen = times;
    return moved || unseen ? Change::Some : Change::None;
}

bool TableFile::writtenUnseen(const FileState &state, const std::optional<FileTimes> &times)
{
    if (!m_lookedAt || !(state == *m_lookedAt) || times == m_timesSeen)
        return false;
    m_session.forgetCachedPages();
    forgetPositions();
    return true;
}

void TableFile::walkPositions(std::int64_t until)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_positions.complete() || m_positions.counted() >= until)
            return;
        const bool fresh = m_positions.counted() == 0;
        Statement &keys = fresh ? m_walkFirst : m_walkOn;
        ResetOnExit reset{keys};
        if (!fresh)
            keys.bindAll(m_positions.lastWalked());
        const bool any = keys.step();
        // Read inside the walk's read transaction: the state of the file that the walk sees.
        const FileState state = fileState();
        if (!fresh && !(state == m_positionsOf)) {
            // The file changed since the walk began: its samples no longer hold. Whoever wanted
            // the walk to go on between events still does.
            m_positions.restart();
            continue;
        }
        m_positionsOf = state;
        if (!any || !m_positions.walk(keys, until, true)) {
            keys.reset();
            // Read after the walk: where another program changed the file meanwhile, the data
            // version tells, and the positions are made anew before they are used.
            std::vector<Value> lastKey;
            ResetOnExit resetLast{m_walkLast};
            if (m_walkLast.step()) {
                for (std::size_t i = 0; i < m_keyColumns.size(); ++i)
                    lastKey.push_back(m_walkLast.column(int(i)));
            }
            m_positions.finish(lastKey);
        }
        return;
    }
}

std::optional<Record> TableFile::seekOnce(std::int64_t recNo, bool &current)
{
    current = true;
    if (!m_positions.complete() && m_positions.counted() < recNo)
        walkPositions(recNo);
    if (recNo > m_positions.counted()) {
        current = positionsCurrent();
        return std::nullopt;
    }
    Statement *statement = &m_fromSample;
    std::vector<Value> parameters;
    if (m_positions.dense()) {
        statement = &m_next;
        parameters.push_back(Value::fromInteger(m_positions.firstRowid() + recNo - 2));
    } else {
        const auto anchor = m_positions.anchor(recNo);
        parameters.assign(anchor.first, anchor.first + m_keyColumns.size());
        parameters.push_back(Value::fromInteger(anchor.second));
    }
    ResetOnExit reset{*statement};
    std::optional<Record> record = stepRecord(*statement, parameters);
    // The seek's read transaction is still open: the samples hold for what it saw, or it is
    // made again from new ones.
    current = positionsCurrent();
    if (!current)
        return std::nullopt;
    return record;
}

std::optional<Record> TableFile::seek(std::int64_t recNo)
{
    const FileAtWork file(m_path);
    checkCurrent();
    if (recNo < 1)
        return std::nullopt;
    for (int attempt = 0;; ++attempt) {
        bool current = false;
        std::optional<Record> record = seekOnce(recNo, current);
        if (current || attempt == 2)
            return record;
        forgetPositions();
    }
}

std::int64_t TableFile::count()
{
    const FileAtWork file(m_path);
    refresh();
    walkPositions(INT64_MAX);
    return m_positions.counted();
}

std::int64_t TableFile::fetchedCount()
{
    const FileAtWork file(m_path);
    refresh();
    // A small table is counted at once; a larger one goes on between events.
    return m_positions.firstLook(FirstWalkRows, [this](std::int64_t until) { walkPositions(until); });
}

bool TableFile::readSlice(std::size_t rows)
{
    const FileAtWork file(m_path);
    checkCurrent();
    // Each slice starts a statement anew after the last key: fewer, longer slices cost less.
    return m_positions.slice(std::max<std::int64_t>(std::int64_t(rows), WalkSliceRows),
                             [this](std::int64_t until) { walkPositions(until); });
}

void TableFile::stopReading()
{
    m_positions.stop();
}

void TableFile::forgetPositions()
{
    m_positions.forget();
}

void TableFile::refresh()
{
    checkCurrent();
    if (m_positions.started() && !positionsCurrent())
        forgetPositions();
}

void TableFile::readOn() noexcept
{
    m_positions.readOn();
}

std::int64_t TableFile::countBefore(const Record &record)
{
    const FileAtWork file(m_path);
    checkCurrent();
    if (m_positions.complete()) {
        // Back from the record to the nearest sample before it.
        ResetOnExit reset{m_walkBack};
        m_walkBack.bindAll(record.key);
        bool more = m_walkBack.step();
        if (positionsCurrent()) {
            std::vector<Value> key(m_keyColumns.size());
            std::int64_t stepped = 0;
            for (; more; more = m_walkBack.step()) {
                ++stepped;
                for (std::size_t i = 0; i < key.size(); ++i)
                    m_walkBack.readColumn(int(i), key[i]);
                if (std::optional<std::int64_t> before = m_positions.recordsBefore(key))
                    return *before + stepped;
            }
            return stepped;
        }
    }
    ResetOnExit reset{m_countBefore};
    m_countBefore.bindAll(record.key);
    m_countBefore.step();
    return m_countBefore.column(0).integer;
}

// Whether a write of this object's own can only have changed the record it names: no trigger
// on the table and no REPLACE conflict clause in it, which could insert or delete others.
bool TableFile::plainWrites()
{
    if (!m_plainWrites) {
        Statement schema(m_session.handle(), "SELECT count(*) FROM " + quoteIdentifier(m_schema)
                                                 + ".sqlite_schema WHERE (type = 'trigger' AND tbl_name = ?1) "
                                                   "OR (type = 'table' AND name = ?1 AND upper(sql) LIKE '%REPLACE%')");
        schema.bind(1, Value::fromText(m_table));
        schema.step();
        m_plainWrites = schema.column(0).integer == 0;
    }
    return *m_plainWrites;
}

void TableFile::wrote(bool positionsKept)
{
    m_timesSeen = timesOf(m_path);
    const bool current = positionsKept && m_positions.started() && m_positionsOf.writes == m_session.writesTo(m_schema);
    m_session.noteWrite(m_schema);
    if (current && plainWrites())
        m_positionsOf.writes = m_session.writesTo(m_schema);
    else if (m_positions.started())
        forgetPositions();
}

Record TableFile::insert(const std::vector<Value> &values, const std::vector<bool> &assigned)
{
    const FileAtWork file(m_path);
    checkWritable();
    std::vector<std::string> columns, markers;
    std::vector<Value> bound;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (!assigned[i])
            continue;
        requireValue(m_fields[i], values[i]);
        columns.push_back(quoteIdentifier(m_fields[i].name));
        markers.push_back("?" + std::to_string(bound.size() + 1));
        bound.push_back(values[i]);
    }
    // The new row is found by what the insert itself returns: its rowid, else its key as stored
    // (a default or a conversion may have made it differ from what was typed).
    const std::vector<std::string> returned = matchColumns();
    const std::string sql = (columns.empty() ? "INSERT INTO " + m_quotedTable + " DEFAULT VALUES"
                                             : "INSERT INTO " + m_quotedTable + " (" + joined(columns, ", ")
                                                   + ") VALUES (" + joined(markers, ", ") + ")")
                            + " RETURNING " + joined(returned, ", ");
    Transaction transaction(m_session);
    std::vector<Value> key;
    {
        Statement statement(m_session.handle(), sql);
        statement.bindAll(bound);
        // A conflict clause or a trigger may drop the row silently: then nothing was inserted.
        if (!statement.step())
            throw EngineError(RecordNotInsertedCode, problem::RecordDropped{});
        for (int i = 0; i < int(returned.size()); ++i)
            key.push_back(statement.column(i));
        if (statement.step())
            throw EngineError(RecordNotInsertedCode, problem::RecordMultiplied{});
    }
    std::optional<Record> inserted = fetchByKey(key);
    // Nothing is committed that the data set could not show afterwards.
    if (!inserted)
        throw EngineError(RecordNotInsertedCode, problem::InsertedRecordLost{});
    transaction.commit();
    // A record appended after every other moves none; the walk counts it where it has not
    // reached the end yet.
    const bool appended = m_keyIsRowidOnly && inserted->key[0].type == Value::Type::Integer
                          && !m_positions.lastWalked().empty()
                          && m_positions.lastWalked()[0].type == Value::Type::Integer
                          && inserted->key[0].integer > m_positions.lastWalked()[0].integer;
    if (appended && m_positions.complete())
        m_positions.appended(inserted->key);
    wrote(appended);
    return *inserted;
}

Record TableFile::update(const Record &original, const std::vector<Value> &values)
{
    const FileAtWork file(m_path);
    checkWritable();
    // SQLite rewrites the whole record, the value over the size limit with it, and cannot read
    // that value: such a record is not changed here.
    if (!original.tooLarge.empty())
        throw EngineError(FieldValueCode, problem::RecordTooLarge{m_fields[std::size_t(original.tooLarge.front())].name});
    std::vector<bool> changed(m_fields.size());
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        changed[i] = values[i] != original.values[i];
        if (changed[i])
            requireValue(m_fields[i], values[i]);
    }
    if (std::none_of(changed.begin(), changed.end(), [](bool c) { return c; }))
        return original;

    auto statement = m_updates.find(changed);
    if (statement == m_updates.end()) {
        std::vector<std::string> assignments;
        int parameter = 1;
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            if (changed[i])
                assignments.push_back(quoteIdentifier(m_fields[i].name) + " = ?" + std::to_string(parameter++));
        }
        const std::string match = matchClause(parameter);
        parameter += int(matchValues(original).size());
        const std::string sql = "UPDATE " + m_quotedTable + " SET " + joined(assignments, ", ") + " WHERE " + match
                                + " AND " + unchangedClause(parameter);
        statement = m_updates.emplace(changed, Statement(m_session.handle(), sql)).first;
    }
    Statement &update = statement->second;

    std::vector<Value> parameters;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (changed[i])
            parameters.push_back(values[i]);
    }
    for (const Value &value : matchValues(original))
        parameters.push_back(value);
    parameters.insert(parameters.end(), original.values.begin(), original.values.end());

    Transaction transaction(m_session);
    {
        ResetOnExit reset{update};
        update.bindAll(parameters);
        update.step();
    }
    if (sqlite3_changes(m_session.handle()) != 1)
        throwUnwritten(original, Write::Update);
    std::optional<Record> updated = fetchByKey(matchValues(Record{original.key, values, {}}));
    if (!updated)
        throw EngineError(RecordNotInsertedCode, problem::UpdatedRecordLost{});
    transaction.commit();
    wrote(updated->key == original.key);
    return *updated;
}

void TableFile::remove(const Record &original)
{
    const FileAtWork file(m_path);
    checkWritable();
    std::vector<Value> parameters = matchValues(original);
    const std::string unchanged = unchangedClause(int(parameters.size()) + 1, original.tooLarge);
    parameters.insert(parameters.end(), original.values.begin(), original.values.end());
    Transaction transaction(m_session);
    Statement statement(m_session.handle(),
                        "DELETE FROM " + m_quotedTable + " WHERE " + matchClause(1) + " AND " + unchanged);
    statement.bindAll(parameters);
    statement.step();
    if (sqlite3_changes(m_session.handle()) != 1)
        throwUnwritten(original, Write::Delete);
    transaction.commit();
    wrote(false);
}

} // namespace engine
