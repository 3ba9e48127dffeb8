// ServerQuery: checking and rewriting a user's statement for the server, and reading its result.
#include "server/ServerQuery.h"

#include "common/Paths.h"
#include "common/SqlText.h"
#include "common/TableReferences.h"
#include "common/Wait.h"
#include "server/ServerCatalog.h"
#include "server/ServerTable.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace engine {

namespace {

// The cursor a query's rows come through, on the statements' own connection.
const std::string CursorName = "datbrowser_rows";
// The rows a round trip of the cursor hands as the store reads on: at least, and at most. Taking
// the rows of one round trip into the store never asks whether to go on, so the most is what takes
// a few milliseconds: a step that holds the windows longer drops the input queued meanwhile.
constexpr std::int64_t ReadRows = 1000;
constexpr std::int64_t MostRows = 8000;
// The rows a window beyond the store holds, and how far beyond the store's end a row must be for
// a window instead of reading on to it.
constexpr std::int64_t WindowRows = 256;
constexpr std::int64_t ReadOnRows = 4096;

// The rows that a statement's command result says it changed.
std::int64_t rowsAffectedOf(const pg_result *result)
{
    const char *tuples = PQcmdTuples(const_cast<pg_result *>(result));
    return tuples && *tuples ? std::strtoll(tuples, nullptr, 10) : 0;
}

std::string upper(std::string text)
{
    for (char &c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The statement's words that matter for the checks, folded, and whether anything follows the
// first statement.
struct Shape
{
    std::vector<std::string> words; // the significant tokens, folded where they are words
    bool several = false;
};

Shape shapeOf(const std::vector<SqlToken> &tokens)
{
    Shape shape;
    bool ended = false;
    for (const SqlToken &token : tokens) {
        if (token.isBlank())
            continue;
        if (token.kind == SqlToken::Kind::Punct && token.text == ";") {
            ended = true;
            continue;
        }
        if (ended) {
            shape.several = true;
            break;
        }
        shape.words.push_back(token.kind == SqlToken::Kind::Word ? foldCase(token.text) : token.text);
    }
    return shape;
}

// Refuses what would change the shared connection rather than the database: its transaction, its
// settings, its prepared statements and cursors, its notifications, its temporary objects.
void refuseSessionStatements(const Shape &shape, const std::string &sql)
{
    static const std::set<std::string> transaction = {"begin",    "start",   "commit", "end",
                                                      "rollback", "abort",   "savepoint", "release"};
    static const std::set<std::string> session = {"set",   "reset", "discard",    "listen", "unlisten", "load",
                                                  "declare", "fetch", "move",     "close",  "copy",     "deallocate",
                                                  "execute", "prepare"};
    const std::string &first = shape.words.front();
    if (transaction.count(first) || (first == "prepare" && shape.words.size() > 1 && shape.words[1] == "transaction"))
        throw EngineError(ServerCode, problem::TransactionRefused{}, sql);
    if (session.count(first))
        throw EngineError(ServerCode, problem::SessionStatementRefused{upper(first)}, sql);
    // Temporary objects: CREATE [GLOBAL|LOCAL] TEMP ..., SELECT ... INTO TEMP, and anything in
    // the session's own schema pg_temp.
    static const std::set<std::string> objects = {"table", "view", "sequence", "materialized", "function",
                                                  "procedure", "index", "type", "domain", "schema", "trigger"};
    bool creating = first == "create";
    for (std::size_t i = 1; i < shape.words.size(); ++i) {
        const std::string &word = shape.words[i];
        const bool temporary = word == "temp" || word == "temporary";
        if ((creating && temporary) || (temporary && shape.words[i - 1] == "into") || word.rfind("pg_temp", 0) == 0)
            throw EngineError(ServerCode, problem::TemporaryObjectRefused{}, sql);
        if (objects.count(word))
            creating = false;
    }
}

// A statement that only reads whose rows can come through a cursor: a query. Whatever else (a
// SELECT INTO, a FOR UPDATE) the server refuses as a cursor's, and it runs plainly then.
bool mayScroll(const Shape &shape)
{
    static const std::set<std::string> queries = {"select", "values", "table"};
    return queries.count(shape.words.front()) != 0;
}

// True for a statement that only reads (as far as its first word tells): its result may be read
// between events and given up half-way. Anything else runs to its end at once.
bool onlyReads(const Shape &shape)
{
    static const std::set<std::string> reading = {"select", "values", "table", "show", "explain"};
    return reading.count(shape.words.front()) != 0;
}

// A table's right that the server found missing for a statement of the person's: which of the
// rights that the statement's kind needs the role lacks on that table of the schema, for a box
// that tells the person what to ask the administrator for. nullopt where the table is none of
// the schema's (the statement named another schema's): the server's own words stand then.
std::optional<problem::MissingGrant> lackedRights(ServerConnection &connection, const Shape &shape,
                                                  const problem::MissingGrant &refused)
{
    const std::string &first = shape.words.front();
    std::vector<std::string> needed = {"SELECT"};
    if (first == "insert")
        needed = {"INSERT"};
    else if (first == "update")
        needed = {"UPDATE", "SELECT"};
    else if (first == "delete")
        needed = {"DELETE", "SELECT"};
    else if (!onlyReads(shape))
        needed = {refused.rights};
    std::string missing;
    try {
        for (const std::string &right : needed) {
            ServerResult granted = connection.exec(
                "SELECT pg_catalog.has_table_privilege($1::pg_catalog.text, $2::pg_catalog.text)",
                {Value::fromText(refused.target), Value::fromText(right)}, ServerConnection::Repeat::ReadOnce);
            if (PQgetvalue(granted.get(), 0, 0)[0] != 't')
                missing += (missing.empty() ? "" : ", ") + right;
        }
    } catch (const EngineError &) {
        return std::nullopt;
    }
    if (missing.empty())
        return std::nullopt;
    problem::MissingGrant lacked = refused;
    lacked.rights = missing;
    return lacked;
}

} // namespace

std::unique_ptr<ServerQuery> ServerQuery::run(const ServerDatabase &database, const std::string &sql,
                                              const std::map<std::string, Value> &parameters,
                                              const QueryOptions &options)
{
    const std::vector<SqlToken> tokens = tokenize(sql, SqlDialect::Server);
    const Shape shape = shapeOf(tokens);
    if (shape.words.empty())
        throw EngineError(MisuseCode, problem::EmptyStatement{}, sql);
    if (shape.several)
        throw EngineError(MisuseCode, problem::SeveralStatements{}, sql);
    refuseSessionStatements(shape, sql);

    ServerConnection &connection = ServerConnection::to(database, ServerConnection::Use::Statements);
    const std::string schema = connection.schema();
    // A new table of a CREATE TABLE is named as any other: the server makes it.
    auto reference = [&](const TableReference &written) -> ResolvedReference {
        const std::string &name = written.file;
        // An index of the table lies in the directory's schema.
        if (written.index)
            return {quoteIdentifier(schema) + "." + quoteIdentifier(written.table), {}};
        // A server directory's table file is one table: it holds no tables of its own to name.
        if (!written.table.empty())
            throw EngineError(ServerCode, problem::TableOfAServerTable{name, written.table}, sql);
        const std::size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos) {
            // Another directory's table: the same database under another name, or nothing that
            // this statement can reach.
            const std::optional<ServerDatabase> other =
                DatabaseMap::current().serverFor(referenceDirectory(database.directory, name));
            if (!other || !other->sameDatabase(database))
                throw EngineError(ServerCode, problem::MixedDatabases{name}, sql);
        }
        const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
        try {
            const std::string table = serverTableFor(connection, database.directory, file);
            return {quoteIdentifier(schema) + "." + quoteIdentifier(table),
                    foldCase(table) != foldCase(tableStem(file)) ? tableStem(file) : std::string()};
        } catch (const EngineError &error) {
            if (!error.is<problem::TableMissing>())
                throw;
            // A new table, or one that is not there: the server says which.
            return {quoteIdentifier(schema) + "." + quoteIdentifier(tableStem(file)), {}};
        }
    };
    ResolvedSql resolved = rewriteTableReferences(sql, SqlDialect::Server, reference);

    // :name markers become $1, $2, ...: the same name, the same number.
    std::map<std::string, Value> byName;
    for (const auto &parameter : parameters)
        byName[foldCase(parameter.first)] = parameter.second;
    std::map<std::string, int> numbers;
    ServerParameters bound;
    std::string text;
    for (const SqlToken &token : tokenize(resolved.text, SqlDialect::Server)) {
        if (token.kind != SqlToken::Kind::Parameter) {
            text += token.text;
            continue;
        }
        const auto value = token.text[0] == ':' ? byName.find(foldCase(token.text.substr(1))) : byName.end();
        if (value == byName.end())
            throw EngineError(ServerCode, problem::ParameterWithoutValue{token.text}, sql);
        auto number = numbers.find(value->first);
        if (number == numbers.end()) {
            bound.add(value->second);
            number = numbers.emplace(value->first, bound.size()).first;
        }
        text += "$" + std::to_string(number->second);
    }

    std::unique_ptr<ServerQuery> query;
    QueryOptions effective = options;
    effective.forwardOnly = options.forwardOnly && onlyReads(shape);
    try {
        std::optional<ServerConnection::Changing> changing;
        if (!onlyReads(shape))
            changing.emplace(connection);
        // A read that finds the connection gone connects again and runs once more; a change is
        // never sent twice without the person knowing.
        connection.repeated(onlyReads(shape) ? ServerConnection::Repeat::ReadOnce : ServerConnection::Repeat::Never, [&] {
            query.reset(new ServerQuery(connection));
            query->m_user = true;
            query->m_mayScroll = onlyReads(shape) && mayScroll(shape);
            connection.withoutLockTimeout();
            query->start(text, bound, effective);
        });
        if (!onlyReads(shape)) {
            // A change is carried out whole now, whether or not anyone reads the rows it returns.
            query->readToEnd();
            const bool unconfirmed = connection.takeUnconfirmedCommit();
            noteWriteToEveryTable(connection);
            if (unconfirmed)
                throw EngineError(ServerCode, problem::CommitUnconfirmed{}, sql);
        }
    } catch (const EngineError &error) {
        // The connection names the right a table lacks by the statement's kind; the server tells
        // which of the rights that kind needs the role lacks there.
        if (const problem::MissingGrant *table = error.is<problem::MissingGrant>()) {
            if (const std::optional<problem::MissingGrant> lacked = lackedRights(connection, shape, *table))
                throw EngineError(error.code(), *lacked, sql);
            throw EngineError(error.code(), problem::Server{"42501", "permission denied for table " + table->table, ""}, sql);
        }
        const problem::Server *refused = error.is<problem::Server>();
        if (!refused)
            throw;
        throw EngineError(error.code(),
                          problem::Server{refused->state, resolved.messageAsWritten(refused->message), refused->named}, sql);
    }
    for (FieldDef &field : query->m_fields)
        field.name = resolved.asWritten(field.name);
    return query;
}

std::unique_ptr<ServerQuery> ServerQuery::browse(const ServerDatabase &database, const std::string &sql)
{
    std::unique_ptr<ServerQuery> query(new ServerQuery(ServerConnection::to(database)));
    ServerParameters none;
    query->start(sql, none, {});
    return query;
}

void ServerQuery::takeFields(const pg_result *result)
{
    std::set<std::string> taken;
    for (int i = 0; i < PQnfields(result); ++i) {
        FieldDef field = serverField(distinctName(taken, PQfname(result, i)), PQftype(result, i), PQfmod(result, i));
        field.readOnly = true;
        m_fields.push_back(field);
    }
}

void ServerQuery::start(const std::string &sql, ServerParameters &parameters, const QueryOptions &options)
{
    m_forwardOnly = options.forwardOnly;
    if (m_mayScroll && !m_forwardOnly && startScrolling(sql, parameters, options))
        return;
    m_connection.send(sql, parameters, this);
    ServerResult result = nextResult();
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_COMMAND_OK;
    if (result && (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK))
        takeFields(result.get());
    m_store = std::make_unique<ResultStore>(int(m_fields.size()),
                                            options.memoryBudget ? options.memoryBudget : ResultStore::DefaultBudget);
    if (status == PGRES_SINGLE_TUPLE) {
        readServerRow(result.get(), 0, m_pending);
        if (!m_forwardOnly)
            m_store->append(m_pending);
        else
            m_pendingFirst = true;
        return;
    }
    if (status == PGRES_COMMAND_OK)
        m_rowsAffected = rowsAffectedOf(result.get());
    // A result without rows, or none at all: what is left is read now.
    readToEnd();
}

bool ServerQuery::startScrolling(const std::string &sql, ServerParameters &parameters, const QueryOptions &options)
{
    m_connection.exec("BEGIN");
    try {
        m_connection.exec("DECLARE " + CursorName + " SCROLL CURSOR FOR " + sql, parameters);
    } catch (const EngineError &error) {
        if (!error.is<problem::Server>() && !error.is<problem::MissingGrant>())
            throw;
        const UnstoppableWork cleanup;
        m_connection.exec("ROLLBACK");
        return false;
    }
    m_scrolling = true;
    m_connection.heldBy(this);
    ServerResult first = onCursor("FETCH FORWARD " + std::to_string(ReadRows) + " FROM " + CursorName);
    takeFields(first.get());
    m_store = std::make_unique<ResultStore>(int(m_fields.size()),
                                            options.memoryBudget ? options.memoryBudget : ResultStore::DefaultBudget);
    const int rows = PQntuples(first.get());
    for (int row = 0; row < rows; ++row) {
        readServerRow(first.get(), row, m_pending);
        m_store->append(m_pending);
    }
    m_position = rows;
    if (rows < ReadRows)
        endScrolling(true);
    return true;
}

ServerResult ServerQuery::onCursor(const std::string &sql)
{
    m_connection.released(this);
    try {
        ServerResult result = m_connection.exec(sql);
        m_connection.heldBy(this);
        return result;
    } catch (...) {
        // The transaction failed with the statement (a stop, an error in the rows, the connection
        // gone): the rows read so far are the result.
        endScrolling(false);
        throw;
    }
}

void ServerQuery::placeBefore(std::int64_t index)
{
    if (m_position == index)
        return;
    // The server goes back to the start first where that is nearer.
    onCursor("MOVE ABSOLUTE " + std::to_string(index) + " IN " + CursorName);
    m_position = index;
}

void ServerQuery::fetchIntoStore(std::int64_t count)
{
    ServerResult rows = onCursor("FETCH FORWARD " + std::to_string(count) + " FROM " + CursorName);
    const int got = PQntuples(rows.get());
    try {
        for (int row = 0; row < got; ++row) {
            readServerRow(rows.get(), row, m_pending);
            m_store->append(m_pending);
        }
    } catch (...) {
        // A row that cannot be stored (a full temporary directory) ends the reading.
        const UnstoppableWork cleanup;
        endScrolling(false);
        throw;
    }
    m_position += got;
    if (got < count)
        endScrolling(true);
}

void ServerQuery::readOnTo(std::int64_t index)
{
    while (!m_done && m_store->size() <= index) {
        placeBefore(m_store->size());
        // A walk asks for a row at a time: each round trip hands twice the rows of the one before,
        // up to a most, so that a long walk costs few round trips and a short one few rows.
        const std::int64_t missing = index - m_store->size();
        fetchIntoStore(missing >= MostRows ? MostRows : std::max(missing + 1, m_nextRows));
        m_nextRows = std::min(m_nextRows * 2, MostRows);
    }
}

void ServerQuery::readWindow(std::int64_t first)
{
    first = std::max<std::int64_t>(0, std::min(first, *m_total - WindowRows));
    placeBefore(first);
    ServerResult rows = onCursor("FETCH FORWARD " + std::to_string(WindowRows) + " FROM " + CursorName);
    const int got = PQntuples(rows.get());
    m_window.resize(std::size_t(got));
    for (int row = 0; row < got; ++row)
        readServerRow(rows.get(), row, m_window[std::size_t(row)]);
    m_windowFirst = first;
    m_position = first + got;
}

void ServerQuery::endScrolling(bool read)
{
    if (m_done)
        return;
    m_total.reset();
    m_window.clear();
    if (read) {
        try {
            m_connection.released(this);
            m_connection.exec("COMMIT");
        } catch (const EngineError &) {
            // Every row is read: the rest is the reset's.
        }
    }
    // The reset rolls back what is still open.
    finish();
}

std::optional<std::int64_t> ServerQuery::rowsAhead(bool mayCount)
{
    if (!m_scrolling || m_done)
        return std::nullopt;
    if (!m_total && mayCount) {
        // The server counts the rows by moving the cursor past them: no row crosses the network.
        ServerResult moved = onCursor("MOVE FORWARD ALL IN " + CursorName);
        m_total = m_position + rowsAffectedOf(moved.get());
        m_position = *m_total;
    }
    return m_total;
}

ServerQuery::~ServerQuery()
{
    if (m_done)
        return;
    if (m_scrolling) {
        const UnstoppableWork cleanup;
        endScrolling(false);
        return;
    }
    cancelAndDrain();
}

void ServerQuery::cancelAndDrain()
{
    const UnstoppableWork cleanup;
    m_connection.cancel();
    try {
        while (m_connection.nextResult()) {
        }
    } catch (...) {
        // The cancel's own error, or the connection is gone: either way the statement is over.
    }
    finish();
}

ServerResult ServerQuery::nextResult()
{
    try {
        return m_connection.nextResult();
    } catch (...) {
        finish();
        throw;
    }
}

void ServerQuery::finish()
{
    m_done = true;
    m_connection.released(this);
    if (m_user)
        m_connection.resetSession();
}

bool ServerQuery::nextRow()
{
    while (!m_done) {
        ServerResult result = nextResult();
        if (!result) {
            finish();
            return false;
        }
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_SINGLE_TUPLE) {
            readServerRow(result.get(), 0, m_pending);
            return true;
        }
        if (status == PGRES_COMMAND_OK)
            m_rowsAffected = rowsAffectedOf(result.get());
    }
    return false;
}

void ServerQuery::readToEnd()
{
    if (m_scrolling) {
        readOnTo(INT64_MAX);
        return;
    }
    // Rows of a forward-only reader that the connection needs back go to the store, from where
    // the reader takes them on.
    if (m_forwardOnly && m_storeFirst < 0) {
        m_storeFirst = m_read;
        if (m_pendingFirst)
            m_store->append(m_pending);
        m_pendingFirst = false;
    }
    try {
        while (nextRow())
            m_store->append(m_pending);
    } catch (...) {
        if (!m_done)
            cancelAndDrain();
        throw;
    }
}

bool ServerQuery::fetchUpTo(std::int64_t index)
{
    if (m_scrolling) {
        readOnTo(index);
        return index < m_store->size();
    }
    try {
        while (!m_done && m_store->size() <= index && nextRow())
            m_store->append(m_pending);
    } catch (...) {
        // A row that cannot be stored (a full temporary directory) ends the reading first.
        if (!m_done)
            cancelAndDrain();
        throw;
    }
    return index < m_store->size();
}

bool ServerQuery::readSlice(std::size_t rows)
{
    if (m_forwardOnly)
        return m_done;
    // A slice between events is one round trip of the rows asked for, whatever a walk asked before.
    if (m_scrolling && !m_done) {
        placeBefore(m_store->size());
        fetchIntoStore(std::clamp<std::int64_t>(std::int64_t(rows), ReadRows, MostRows));
        return m_done;
    }
    fetchUpTo(m_store->size() + std::int64_t(rows) - 1);
    return m_done;
}

void ServerQuery::stopReading()
{
    if (m_done)
        return;
    if (m_scrolling) {
        endScrolling(false);
        return;
    }
    // The rows read so far are the result.
    cancelAndDrain();
}

bool ServerQuery::readRow(std::int64_t index, Record &record)
{
    if (m_forwardOnly) {
        if (index != m_read)
            return false;
        if (m_pendingFirst) {
            m_pendingFirst = false;
            record.values = m_pending;
        } else if (m_storeFirst >= 0) {
            if (!m_store->read(index - m_storeFirst, record.values))
                return false;
        } else {
            if (!nextRow())
                return false;
            record.values = m_pending;
        }
        ++m_read;
    } else if (m_scrolling && !m_done && m_total && index >= m_store->size() + ReadOnRows) {
        // Far beyond what is read so far: a window by its position, instead of reading
        // everything up to there.
        if (index >= *m_total)
            return false;
        if (index < m_windowFirst || index >= m_windowFirst + std::int64_t(m_window.size()))
            readWindow(index - WindowRows / 2);
        if (index < m_windowFirst || index >= m_windowFirst + std::int64_t(m_window.size()))
            return false;
        record.values = m_window[std::size_t(index - m_windowFirst)];
    } else {
        if (index < 0 || !fetchUpTo(index))
            return false;
        m_store->read(index, record.values);
    }
    record.key.resize(1);
    record.key[0] = Value::fromInteger(index);
    return true;
}

} // namespace engine
