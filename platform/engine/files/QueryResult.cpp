// QueryResult: running a user's statement, reading its result promptly, and the store it reads into.
#include "files/QueryResult.h"

#include "common/EngineError.h"
#include "common/Paths.h"
#include "common/SqlText.h"
#include "files/Session.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace engine {

namespace {


// A table file made for a CREATE TABLE that failed holds nothing: it goes again.
void removeEmptyFiles(const std::vector<std::string> &files)
{
    for (const std::string &file : files) {
        std::error_code error;
        if (fs::file_size(file, error) == 0 && !error)
            fs::remove(file, error);
    }
}

} // namespace

std::unique_ptr<QueryResult> QueryResult::run(const std::string &directory, const std::string &sql,
                                              const std::map<std::string, Value> &parameters, const Options &options)
{
    Session &session = Session::instance();
    // The statement someone typed, from the files' schemas on: another program's lock is waited
    // for until Escape.
    const Session::LockWaitUntilStopped untilStopped(session);
    AttachedSql resolved = resolveTableReferences(session, directory, sql);
    std::unique_ptr<QueryResult> result(new QueryResult(session));
    result->m_attached = resolved.schemas;
    try {
        if (resolved.files.size() == 1)
            result->m_file = resolved.files.begin()->second;
        std::string rest;
        {
            const FileAtWork file = result->fileAtWork();
            result->m_statement = session.prepareForUser(resolved.text, rest);
        }
        if (resolved.files.size() > 1 && session.schemasWritten().size() == 1) {
            const auto written = resolved.files.find(*session.schemasWritten().begin());
            if (written != resolved.files.end()) {
                result->m_file = written->second;
                result->m_fileWrittenOnly = true;
            }
        }
        const FileAtWork file = result->fileAtWork();
        if (!result->m_statement.handle())
            throw EngineError(MisuseCode, problem::EmptyStatement{}, sql);
        if (!isBlankSql(rest))
            throw EngineError(MisuseCode, problem::SeveralStatements{}, sql);

        sqlite3_stmt *stmt = result->m_statement.handle();
        for (const auto &parameter : parameters)
            result->m_parameters[foldCase(parameter.first)] = parameter.second;
        // The statement's own text, without a closing semicolon, for counting and windows.
        std::vector<SqlToken> tokens = tokenize(resolved.text.substr(0, resolved.text.size() - rest.size()));
        while (!tokens.empty() && (tokens.back().isBlank() || tokens.back().text == ";"))
            tokens.pop_back();
        for (const SqlToken &token : tokens)
            result->m_text += token.text;
        result->bindParameters(result->m_statement, sql);

        result->describeColumns(resolved);
        result->m_store = std::make_unique<ResultStore>(
            int(result->m_fields.size()), options.memoryBudget ? options.memoryBudget : ResultStore::DefaultBudget);
        const bool readOnly = sqlite3_stmt_readonly(stmt) != 0;
        result->m_forwardOnly = options.forwardOnly && readOnly;
        if (!readOnly || !result->hasResultSet()) {
            // A change is carried out whole and committed now, whether or not anyone reads the
            // rows it returns; nothing of it may wait on a grid's scrolling.
            if (!readOnly)
                session.noteWrite();
            while (result->m_statement.step()) {
                if (result->hasResultSet())
                    result->storeRow();
            }
            result->m_rowsAffected = readOnly ? 0 : sqlite3_changes64(session.handle());
            result->finish();
        }
    } catch (const EngineError &error) {
        result.reset();
        removeEmptyFiles(resolved.createdFiles);
        if (error.is<problem::Sqlite>())
            throw EngineError(error.code(), resolved.messageAsWritten(error.what()), error.statement());
        if (const auto *failed = error.is<problem::SqliteFile>())
            throw EngineError(error.code(), problem::SqliteFile{resolved.messageAsWritten(failed->message), failed->file},
                              error.statement());
        throw;
    } catch (...) {
        result.reset();
        removeEmptyFiles(resolved.createdFiles);
        throw;
    }
    return result;
}

FileAtWork QueryResult::fileAtWork() const
{
    return FileAtWork(m_file, m_fileWrittenOnly ? FileAtWork::Failures::Writes : FileAtWork::Failures::All);
}

void QueryResult::describeColumns(const ResolvedSql &resolved)
{
    sqlite3_stmt *stmt = m_statement.handle();
    std::set<std::string> taken;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const char *type = sqlite3_column_decltype(stmt, i);
        // A column without an alias is titled by its expression, as the user wrote it.
        const std::string name = distinctName(taken, resolved.asWritten(sqlite3_column_name(stmt, i)));
        FieldDef field = describeColumn(name, type ? type : "");
        field.readOnly = true;
        m_fields.push_back(field);
    }
}

QueryResult::~QueryResult()
{
    m_statement = Statement();
    if (m_attached.empty())
        return;
    try {
        Session &session = Session::instance();
        for (const std::string &schema : m_attached)
            session.release(schema);
    } catch (...) {
        // The session is gone (a failed start in tests): nothing is attached any more.
    }
}

// Done reading: the statement goes, and with it every lock on the files it read.
void QueryResult::finish()
{
    m_done = true;
    m_window.clear();
    m_windowFirst = -1;
    m_statement = Statement();
    std::vector<std::string> attached;
    attached.swap(m_attached);
    Session &session = Session::instance();
    for (const std::string &schema : attached)
        session.release(schema);
}

// Binds the :name markers of statement to the query's values. Any other marker would silently be
// NULL, so it is an error.
void QueryResult::bindParameters(Statement &statement, const std::string &sql) const
{
    sqlite3_stmt *stmt = statement.handle();
    for (int i = 1; i <= sqlite3_bind_parameter_count(stmt); ++i) {
        const char *name = sqlite3_bind_parameter_name(stmt, i);
        if (!name || name[0] != ':')
            throw EngineError(SQLITE_RANGE, problem::ParameterWithoutValue{name ? name : "?"}, sql);
        const auto value = m_parameters.find(foldCase(name + 1));
        if (value != m_parameters.end())
            statement.bind(i, value->second);
    }
}

// A statement over this one ("SELECT count(*) FROM (this)"), with this one's parameters.
Statement QueryResult::wrapped(const std::string &head, const std::string &tail)
{
    Statement statement(Session::instance().handle(), head + "(" + m_text + "\n)" + tail);
    bindParameters(statement, m_text);
    return statement;
}

// Counts the rows within the given time, through the open statement's read transaction; false
// where that is not possible (a statement that cannot be wrapped, or too slow, or endless).
bool QueryResult::countAll(int milliseconds)
{
    if (m_total || m_totalTried || m_done || m_forwardOnly)
        return bool(m_total);
    m_totalTried = true;
    Session &session = Session::instance();
    session.setDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds));
    struct Unset
    {
        Session &session;
        ~Unset() { session.setDeadline(std::nullopt); }
    } unset{session};
    try {
        const FileAtWork file = fileAtWork();
        Statement count = wrapped("SELECT count(*) FROM ", "");
        if (count.step())
            m_total = count.column(0).integer;
    } catch (const EngineError &) {
        // Not countable in a moment: the result is read to its end instead.
    }
    return bool(m_total);
}

// Reads the window of rows from first on, in the snapshot of the statement still being read.
bool QueryResult::readWindow(std::int64_t first)
{
    static constexpr std::int64_t WindowRows = 256;
    first = std::max<std::int64_t>(0, std::min(first, *m_total - WindowRows));
    // The window at the end, as Ctrl+End asks for it: read backwards where that is exact, so that it
    // costs its own rows instead of a walk over the millions before them.
    if (first + WindowRows >= *m_total && readsBackwards() && readLastRowsBackwards(first))
        return true;
    const FileAtWork file = fileAtWork();
    Statement window = wrapped("SELECT * FROM ", " LIMIT " + std::to_string(WindowRows) + " OFFSET "
                                                     + std::to_string(first));
    m_window.clear();
    m_windowFirst = first;
    while (window.step()) {
        m_window.emplace_back();
        window.readRow(m_window.back());
    }
    return !m_window.empty();
}

// Whether reading the statement backwards gives its rows in exactly the reverse order. SQLite
// turns every scan round where the statement leaves the order open (reverse_unordered_selects),
// and for nested loops over tables and their indexes alone that is the whole result reversed.
// Anything that orders, groups, limits, combines, aggregates, numbers rows or runs a statement of
// its own inside this one (a subquery's first row would be another) keeps the walk forwards: the
// statement's words and its plan both have to show nothing but scans and searches.
bool QueryResult::readsBackwards()
{
    if (m_readsBackwards)
        return *m_readsBackwards;
    m_readsBackwards = false;
    static const std::set<std::string> forwardOnlyWords = {
        "order", "group", "distinct", "limit", "offset", "union", "intersect", "except", "over", "window",
        "with", "values", "in", "exists", "match", "count", "sum", "total", "avg", "min", "max",
        "group_concat", "string_agg", "json_group_array", "json_group_object", "jsonb_group_array",
        "jsonb_group_object", "random", "row_number"};
    int selects = 0;
    for (const SqlToken &token : tokenize(m_text)) {
        if (token.kind != SqlToken::Kind::Word)
            continue;
        const std::string word = foldCase(token.text);
        if (word == "select")
            ++selects;
        if (forwardOnlyWords.count(word))
            return false;
    }
    if (selects != 1)
        return false;
    try {
        Statement plan(Session::instance().handle(), "EXPLAIN QUERY PLAN " + m_text);
        bindParameters(plan, m_text);
        bool any = false;
        while (plan.step()) {
            const Value detail = plan.column(3);
            const std::string &text = detail.bytes;
            const bool scanOrSearch = text.rfind("SCAN ", 0) == 0 || text.rfind("SEARCH ", 0) == 0;
            if (!scanOrSearch || text.find("VIRTUAL TABLE") != std::string::npos
                || text.find("AUTOMATIC") != std::string::npos || text.find("CONSTANT ROW") != std::string::npos)
                return false;
            any = true;
        }
        m_readsBackwards = any;
    } catch (const EngineError &) {
        // No plan to judge by: forwards, as always.
    }
    return *m_readsBackwards;
}

// The rows from first to the end, read backwards in the statement's own read transaction. A
// statement made while SQLite reads backwards keeps that order once it runs; the setting goes back
// before anything else is made. False where the rows found do not fit the count.
bool QueryResult::readLastRowsBackwards(std::int64_t first)
{
    const std::int64_t rows = *m_total - first;
    Session &session = Session::instance();
    std::vector<std::vector<Value>> window;
    {
        session.exec("PRAGMA reverse_unordered_selects = 1");
        struct Forwards
        {
            Session &session;
            ~Forwards()
            {
                try {
                    session.exec("PRAGMA reverse_unordered_selects = 0");
                } catch (...) {
                    // Only an interrupt stops a pragma; the next one sets it again.
                }
            }
        } forwards{session};
        const FileAtWork file = fileAtWork();
        Statement backwards = wrapped("SELECT * FROM ", " LIMIT " + std::to_string(rows));
        while (backwards.step()) {
            window.emplace_back();
            backwards.readRow(window.back());
        }
    }
    if (std::int64_t(window.size()) != rows)
        return false;
    std::reverse(window.begin(), window.end());
    m_window = std::move(window);
    m_windowFirst = first;
    return true;
}

bool QueryResult::readSlice(std::size_t rows)
{
    fetchUpTo(m_store->size() + std::int64_t(rows) - 1);
    return m_done;
}

void QueryResult::stopReading()
{
    if (m_done)
        return;
    m_stopped = true;
    finish();
}

// One step of the statement; at its end, or where it fails, the reading is over.
bool QueryResult::stepStatement()
{
    bool row = false;
    try {
        const FileAtWork file = fileAtWork();
        const Session::LockWaitUntilStopped untilStopped(m_session);
        row = m_statement.step();
    } catch (...) {
        finish();
        throw;
    }
    if (!row)
        finish();
    return row;
}

// The statement's current row into the store, its values read through sqlite3_value_*: the
// connection is used from this one thread only, and the column functions' per-call error handling
// costs as much as the copy.
void QueryResult::storeRow()
{
    sqlite3_stmt *statement = m_statement.handle();
    m_row.resize(m_fields.size());
    for (std::size_t i = 0; i < m_row.size(); ++i) {
        ResultStore::Column &column = m_row[i];
        sqlite3_value *value = sqlite3_column_value(statement, int(i));
        switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            column.type = Value::Type::Integer;
            column.integer = sqlite3_value_int64(value);
            break;
        case SQLITE_FLOAT:
            column.type = Value::Type::Float;
            column.real = sqlite3_value_double(value);
            break;
        case SQLITE_TEXT:
            column.type = Value::Type::Text;
            column.bytes = sqlite3_value_text(value);
            column.length = std::uint32_t(sqlite3_value_bytes(value));
            break;
        case SQLITE_BLOB:
            column.type = Value::Type::Blob;
            column.bytes = sqlite3_value_blob(value);
            column.length = std::uint32_t(sqlite3_value_bytes(value));
            break;
        default:
            column.type = Value::Type::Null;
            break;
        }
    }
    m_store->append(m_row.data());
}

bool QueryResult::fetchUpTo(std::int64_t index)
{
    try {
        while (!m_done && m_store->size() <= index && stepStatement())
            storeRow();
    } catch (...) {
        // A row that cannot be stored (a full temporary directory) ends the reading first, and
        // with it the lock on the files.
        if (!m_done)
            finish();
        throw;
    }
    return index < m_store->size();
}

bool QueryResult::readRow(std::int64_t index, Record &record)
{
    if (m_forwardOnly) {
        // Only the row after the last one read can be had, straight from the statement.
        if (index != m_read || m_done || !stepStatement())
            return false;
        ++m_read;
        m_statement.readRow(record.values);
    } else if (index >= m_store->size() + ReadOnRows && !m_done && m_total) {
        // Far beyond what is read so far: a window of the same snapshot, instead of reading
        // everything up to there.
        if (index >= *m_total)
            return false;
        if (index < m_windowFirst || index >= m_windowFirst + std::int64_t(m_window.size())) {
            if (!readWindow(index - 128))
                return false;
        }
        record.values = m_window[std::size_t(index - m_windowFirst)];
    } else {
        if (index < 0 || !fetchUpTo(index))
            return false;
        m_store->read(index, record.values);
    }
    record.key.resize(1);
    record.key[0].type = Value::Type::Integer;
    record.key[0].integer = index;
    return true;
}

std::optional<std::int64_t> QueryResult::rowsAhead(bool mayCount)
{
    if (m_done)
        return std::nullopt;
    if (mayCount)
        countAll(CountMilliseconds);
    return m_total;
}

} // namespace engine
