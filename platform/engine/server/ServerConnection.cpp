// ServerConnection: connecting through libpq, running statements and reading their results.
#include "server/ServerConnection.h"

#include "server/Passwords.h"

#include "common/Wait.h"
#include "common/Paths.h"
#include "common/SqlText.h"

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <winsock2.h>
#define poll WSAPoll
#else
#include <poll.h>
#endif

namespace engine {

namespace {

// How long a connection may take before it counts as unreachable, where neither the connection
// string nor PGCONNECT_TIMEOUT says.
constexpr const char *DefaultConnectSeconds = "10";

// How long a server may take to answer a cancel before its connection is given up: Escape gives
// the windows back within half a second, and a connection given up is made anew by the next call.
// A change whose answer is lost with the connection is said to be perhaps done: the loss comes
// before the windows' thread would give the call up (Waits.cpp), so that the person hears it.
constexpr int CancelGraceMs = 350;
// Cancels still on their way to servers that do not answer (each on a thread of its own, since
// libpq's cancel waits for the server without bound); past this many, no more are sent.
constexpr int MostCancelsUnderWay = 4;
// Why a connection is given up whose server took no cancel in time.
constexpr const char *NoAnswerToCancel = "no answer to a cancel";

std::atomic<int> &cancelsUnderWay()
{
    static std::atomic<int> count{0};
    return count;
}

// How long after the person stopped a connection attempt the next one gives up at once.
constexpr int StoppedConnectMemoryMs = 1000;
// The pause between two attempts to reach a cluster of which no node takes the connection.
constexpr int ClusterRetryMs = 100;
// A statement that has waited this long is looked at from a connection of its own, and again at
// the same pace while it waits, to tell the person what it waits for.
constexpr int LookAtWaitAfterMs = 1000;
// A look that has no answer in this time is given up (the server answers nothing at all).
constexpr int LookAtWaitForMs = 1000;

// When the person last stopped a connection attempt, by connection string.
std::map<std::string, std::chrono::steady_clock::time_point> &connectStopped()
{
    static std::map<std::string, std::chrono::steady_clock::time_point> stopped;
    return stopped;
}

// Waits up to WaitPollMilliseconds for the connection's socket; false where it broke.
bool awaitSocket(pg_conn *conn, bool forWriting)
{
    const int socket = PQsocket(conn);
    if (socket < 0)
        return false;
    pollfd descriptor{};
    descriptor.fd = socket;
    descriptor.events = short(forWriting ? POLLOUT : POLLIN);
    const int ready = ::poll(&descriptor, 1, WaitPollMilliseconds);
    return ready >= 0 || errno == EINTR;
}

// The seconds a connection may take by its own settings (its string, PGCONNECT_TIMEOUT or ours);
// 0: no bound.
int connectSeconds(pg_conn *conn)
{
    int seconds = 0;
    if (PQconninfoOption *options = PQconninfo(conn)) {
        for (PQconninfoOption *option = options; option->keyword; ++option) {
            if (std::strcmp(option->keyword, "connect_timeout") == 0 && option->val)
                seconds = std::atoi(option->val);
        }
        PQconninfoFree(options);
    }
    // As libpq itself: a bound under two seconds is two seconds.
    return seconds <= 0 ? 0 : std::max(seconds, 2);
}

std::string trimmedMessage(const char *message)
{
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

void ResultFree::operator()(pg_result *result) const
{
    PQclear(result);
}

void ServerConnection::Closer::operator()(pg_conn *conn) const
{
    PQfinish(conn);
}

ServerConnection &ServerConnection::to(const ServerDatabase &database, Use use)
{
    // Connections stay for the life of the process, one per connection string, schema and use.
    static std::map<std::tuple<std::string, std::string, Use>, std::unique_ptr<ServerConnection>> connections;
    auto &connection = connections[{database.connection, database.schema, use}];
    if (!connection)
        connection.reset(new ServerConnection(database));
    connection->m_database.directory = database.directory;
    if (!connection->m_conn || PQstatus(connection->m_conn.get()) != CONNECTION_OK)
        connection->connect();
    return *connection;
}

ServerConnection::ServerConnection(const ServerDatabase &database)
    : m_database(database)
{
}

pg_conn *ServerConnection::tryConnect(const std::string *password)
{
    // Later keywords override earlier ones: the defaults come before the map's connection string,
    // the password given in the dialog and the encoding that every text here is in after it.
    std::vector<const char *> keywords{"fallback_application_name"};
    std::vector<const char *> values{"datbrowser"};
    if (!std::getenv("PGCONNECT_TIMEOUT")) {
        keywords.push_back("connect_timeout");
        values.push_back(DefaultConnectSeconds);
    }
    keywords.push_back("dbname");
    values.push_back(m_database.connection.c_str());
    if (password) {
        keywords.push_back("password");
        values.push_back(password->c_str());
    }
    keywords.push_back("client_encoding");
    values.push_back("UTF8");
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    std::unique_ptr<pg_conn, Closer> conn(PQconnectStartParams(keywords.data(), values.data(), 1));
    if (!conn)
        throw std::bad_alloc();
    awaitConnected(conn.get());
    return conn.release();
}

// Has the connection being made go on in short slices, in which the application's windows stay
// alive, within its connect timeout; a stop gives it up.
void ServerConnection::awaitConnected(pg_conn *conn)
{
    if (PQstatus(conn) == CONNECTION_BAD)
        return;
    const int seconds = connectSeconds(conn);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK && status != PGRES_POLLING_FAILED) {
        if (!awaitSocket(conn, status == PGRES_POLLING_WRITING))
            break;
        status = PQconnectPoll(conn);
        if (status == PGRES_POLLING_OK || status == PGRES_POLLING_FAILED)
            break;
        if (!keepWaiting()) {
            connectStopped()[m_database.connection] = std::chrono::steady_clock::now();
            throw EngineError(ServerConnectionCode, problem::ServerConnectStopped{m_database.directory});
        }
        if (seconds > 0 && std::chrono::steady_clock::now() > deadline)
            throw EngineError(ServerConnectionCode, problem::ServerSilent{m_database.directory, std::to_string(seconds)});
    }
}

void ServerConnection::connect()
{
    // The person gave up on this server a moment ago (the record editor's table at start-up): the
    // opens that follow at once (the grid window's, the query window's, under any schema) give up
    // too, instead of waiting for the same server again, each for its own Escape.
    const auto now = std::chrono::steady_clock::now();
    auto stopped = connectStopped().find(m_database.connection);
    if (stopped != connectStopped().end()) {
        if (now - stopped->second < std::chrono::milliseconds(StoppedConnectMemoryMs)) {
            stopped->second = now;
            stopWaiting();
            throw EngineError(ServerConnectionCode, problem::ServerConnectStopped{m_database.directory});
        }
        connectStopped().erase(stopped);
    }
    m_conn.reset();
    m_cancelled.reset();
    m_reader = nullptr;
    m_prepared.clear();
    // libpq's message for a connection string it cannot read quotes the string, password and
    // all: it is not passed on.
    char *parseError = nullptr;
    PQconninfoOption *options = PQconninfoParse(m_database.connection.c_str(), &parseError);
    if (!options) {
        PQfreemem(parseError);
        throw EngineError(ServerConnectionCode, problem::ServerSettingUnreadable{m_database.directory});
    }
    bool severalHosts = false;
    for (PQconninfoOption *option = options; option->keyword; ++option) {
        if ((std::strcmp(option->keyword, "host") == 0 || std::strcmp(option->keyword, "hostaddr") == 0) && option->val)
            severalHosts = severalHosts || std::strchr(option->val, ',') != nullptr;
    }
    PQconninfoFree(options);
    std::unique_ptr<pg_conn, Closer> conn(tryConnect(m_password.empty() ? nullptr : &m_password));
    auto failed = [&] { return PQstatus(conn.get()) != CONNECTION_OK; };
    // Failed for want of the right password: none was there, or the one given was refused.
    auto wantsPassword = [&] {
        return failed() && (PQconnectionNeedsPassword(conn.get()) || PQconnectionUsedPassword(conn.get()));
    };
    // A cluster named by its hosts: while a failover is under way none of them may take the
    // connection (the primary gone, the standby not yet promoted). Connecting is tried again in
    // short pauses until one does, within the connection's time, and stops on Escape.
    if (severalHosts && failed() && !wantsPassword()) {
        const int seconds = connectSeconds(conn.get());
        const auto deadline = std::chrono::steady_clock::now()
                              + std::chrono::seconds(seconds > 0 ? seconds : std::atoi(DefaultConnectSeconds));
        while (failed() && !wantsPassword() && std::chrono::steady_clock::now() < deadline) {
            for (int pause = 0; pause < ClusterRetryMs / WaitPollMilliseconds; ++pause) {
                ::poll(nullptr, 0, WaitPollMilliseconds);
                if (!keepWaiting()) {
                    connectStopped()[m_database.connection] = std::chrono::steady_clock::now();
                    throw EngineError(ServerConnectionCode, problem::ServerConnectStopped{m_database.directory});
                }
            }
            conn.reset(tryConnect(m_password.empty() ? nullptr : &m_password));
        }
    }
    // The server wants a password that libpq does not have (or the one that worked before no
    // longer does): the list's passwords not tried yet are tried, then the person is asked for more.
    if (failed() && (PQconnectionNeedsPassword(conn.get()) || !m_password.empty())) {
        // The prompt says so where the server refused what it was given: the password that worked
        // until now, or one typed at the last prompt.
        bool refused = !m_password.empty();
        bool prompted = false;
        passwords::wipe(m_password);
        std::vector<std::string> tried;
        while (wantsPassword()) {
            const std::size_t triedBefore = tried.size();
            for (const std::string &password : passwords::all()) {
                if (std::find(tried.begin(), tried.end(), password) != tried.end())
                    continue;
                tried.push_back(password);
                conn.reset(tryConnect(&password));
                if (!wantsPassword()) {
                    if (!failed())
                        m_password = password;
                    break;
                }
            }
            if (!wantsPassword())
                break;
            if (prompted)
                refused = tried.size() > triedBefore;
            const passwords::Prompt &prompt = passwords::prompt();
            if (!prompt)
                break;
            passwords::Request request;
            request.directory = m_database.directory;
            const auto text = [](const char *value) { return std::string(value ? value : ""); };
            request.host = text(PQhost(conn.get()));
            request.port = text(PQport(conn.get()));
            request.database = text(PQdb(conn.get()));
            request.user = text(PQuser(conn.get()));
            request.refused = refused;
            if (!prompt(request))
                throw EngineError(ServerConnectionCode, problem::PasswordCancelled{m_database.directory});
            prompted = true;
        }
        for (std::string &password : tried)
            passwords::wipe(password);
    }
    if (failed())
        throwNotConnected(conn.get());
    m_conn = std::move(conn);
    heedNotices();
    applySettings();
    // The directory's schema is the map's, else public: never whatever the connecting role's
    // search_path finds first, where another role may have put a look-alike of the table.
    m_schema = m_database.schema.empty() ? "public" : m_database.schema;
}

// Why no connection came about, in the person's terms: the server wants a password that nobody
// gave (no prompt here: a command-line tool, say), or it answered and refused the connection (the
// user, the database, the password or the authentication method), or it was not reached at all.
// libpq sets a server's own message apart by its severity, a colon and two spaces ("FATAL:  "),
// in whatever language the server speaks; its own messages never have them.
void ServerConnection::throwNotConnected(pg_conn *conn) const
{
    const std::string message = trimmedMessage(PQerrorMessage(conn));
    if (PQconnectionNeedsPassword(conn))
        throw EngineError(ServerConnectionCode, problem::ServerWantsPassword{m_database.directory, PQuser(conn) ? PQuser(conn) : ""});
    if (message.find(":  ") != std::string::npos)
        throw EngineError(ServerConnectionCode, problem::ServerRefusedConnection{m_database.directory, message});
    throw EngineError(ServerConnectionCode, problem::ServerUnreachable{m_database.directory, message});
}

// Values are read and written as text in these forms, whatever the server's defaults. A lock that
// another session holds is waited for as long as a table file's lock, no longer: the record
// editor's moves and posts then say that the record is locked.
void ServerConnection::applySettings()
{
    ServerResult settings = run(("SET datestyle = 'ISO, YMD'; SET extra_float_digits = 1; SET lock_timeout = "
                                 + std::to_string(LockWaitMilliseconds))
                                    .c_str());
    check(settings.get(), "SET");
}

void ServerConnection::withoutLockTimeout()
{
    makeIdle();
    ServerResult unbounded = run("SET lock_timeout = 0");
    check(unbounded.get(), "SET");
}

void ServerConnection::resetSession()
{
    if (!m_conn || PQstatus(m_conn.get()) != CONNECTION_OK || m_reader)
        return;
    const UnstoppableWork cleanup;
    try {
        if (PQtransactionStatus(m_conn.get()) != PQTRANS_IDLE)
            run("ROLLBACK");
        ServerResult discarded = run("DISCARD ALL");
        m_prepared.clear();
        check(discarded.get(), "DISCARD ALL");
        applySettings();
    } catch (const EngineError &) {
        // The connection broke: the next statement connects again.
    }
}

void ServerConnection::drop()
{
    m_conn.reset();
    m_cancelled.reset();
    m_reader = nullptr;
    m_prepared.clear();
}

void ServerConnection::lost(const char *reason)
{
    const std::string message = reason ? reason : m_conn ? trimmedMessage(PQerrorMessage(m_conn.get())) : std::string();
    drop();
    if (std::exchange(m_unanswered, false))
        throw EngineError(ServerConnectionCode,
                          problem::ChangeUnanswered{reason == NoAnswerToCancel ? std::string() : message});
    throw EngineError(ServerConnectionCode, problem::ServerConnectionLost{message});
}

// A reader still reading gets its rows first: nothing else can run on the connection meanwhile.
void ServerConnection::makeIdle()
{
    if (!m_conn || PQstatus(m_conn.get()) != CONNECTION_OK)
        connect();
    if (m_reader) {
        ServerReader *reader = m_reader;
        m_reader = nullptr;
        reader->readToEnd();
    }
    sending();
}

void ServerConnection::sending()
{
    m_unconfirmed = false;
    m_unanswered = false;
    lookLater();
}

void ServerConnection::sent()
{
    if (!m_changing)
        return;
    m_unanswered = true;
    setChangeUnanswered(true);
}

void ServerConnection::lookLater()
{
    m_nextLook = std::chrono::steady_clock::now() + std::chrono::milliseconds(LookAtWaitAfterMs);
}

namespace {

// The server's warning that it gave up waiting for its synchronous standby (a cancel, the
// person's or its own, or the end of the session): the commit stands on this server alone. Told by
// the function of the server's that sends it, which no language setting changes.
bool unconfirmedCommit(const pg_result *notice)
{
    const char *severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
    const char *function = PQresultErrorField(notice, PG_DIAG_SOURCE_FUNCTION);
    return severity && function && std::strcmp(severity, "WARNING") == 0
           && std::strcmp(function, "SyncRepWaitForLSN") == 0;
}

} // namespace

void ServerConnection::heedNotices()
{
    struct Heed
    {
        static void notice(void *connection, const pg_result *notice)
        {
            auto *self = static_cast<ServerConnection *>(connection);
            if (unconfirmedCommit(notice))
                self->m_unconfirmed = true;
            // Everything else as libpq would have it (its own receiver takes no argument).
            if (self->m_passNotice)
                self->m_passNotice(nullptr, notice);
        }
    };
    m_passNotice = PQsetNoticeReceiver(m_conn.get(), &Heed::notice, this);
}

bool ServerConnection::takeUnconfirmedCommit()
{
    return std::exchange(m_unconfirmed, false);
}

void ServerConnection::lookAtWait()
{
    const auto now = std::chrono::steady_clock::now();
    if (now < m_nextLook || !m_conn)
        return;
    lookLater();
    const int backend = PQbackendPID(m_conn.get());
    try {
        if (!m_looker || PQstatus(m_looker.get()) != CONNECTION_OK)
            m_looker.reset(tryConnect(m_password.empty() ? nullptr : &m_password));
    } catch (const EngineError &) {
        // Escape during the look's own connecting stops the statement, not the next connect.
        connectStopped().erase(m_database.connection);
        m_looker.reset();
        return;
    }
    pg_conn *looker = m_looker.get();
    const std::string pid = std::to_string(backend);
    const char *values[] = {pid.c_str()};
    if (PQstatus(looker) != CONNECTION_OK
        || !PQsendQueryParams(looker,
                              "SELECT wait_event FROM pg_catalog.pg_stat_activity WHERE pid OPERATOR(pg_catalog.=) "
                              "$1::pg_catalog.int4",
                              1, nullptr, values, nullptr, nullptr, 0)) {
        m_looker.reset();
        return;
    }
    const auto until = now + std::chrono::milliseconds(LookAtWaitForMs);
    while (PQisBusy(looker)) {
        if (!keepWaiting() || std::chrono::steady_clock::now() > until || !awaitSocket(looker, false)
            || !PQconsumeInput(looker)) {
            m_looker.reset();
            return;
        }
    }
    bool standby = false;
    while (ServerResult result{PQgetResult(looker)}) {
        standby = standby
                  || (PQresultStatus(result.get()) == PGRES_TUPLES_OK && PQntuples(result.get()) == 1
                      && std::strcmp(PQgetvalue(result.get(), 0, 0), "SyncRep") == 0);
    }
    if (standby)
        setWaitReason(WaitReason::StandbyConfirmation);
}

std::string ServerConnection::user() const
{
    const char *user = m_conn ? PQuser(m_conn.get()) : nullptr;
    return user ? user : "";
}

bool ServerConnection::readOnly() const
{
    auto on = [this](const char *parameter) {
        const char *value = m_conn ? PQparameterStatus(m_conn.get(), parameter) : nullptr;
        return value && std::strcmp(value, "on") == 0;
    };
    return on("in_hot_standby") || on("default_transaction_read_only");
}

bool ServerConnection::connected() const
{
    return m_conn && PQstatus(m_conn.get()) == CONNECTION_OK;
}

bool ServerConnection::worthRepeating(const EngineError &error)
{
    return error.is<problem::ServerConnectionLost>() && !waitStopped();
}

ServerResult ServerConnection::exec(const std::string &sql, const std::vector<Value> &parameters, Repeat repeat)
{
    return repeated(repeat, [&] { return execOnce(sql, parameters); });
}

ServerResult ServerConnection::execPrepared(const std::string &sql, const std::vector<Value> &parameters,
                                           const std::string &version, Repeat repeat)
{
    return repeated(repeat, [&] { return execPreparedOnce(sql, parameters, version); });
}

ServerResult ServerConnection::execOnce(const std::string &sql, const std::vector<Value> &parameters)
{
    ServerParameters params(parameters);
    return exec(sql, params);
}

ServerResult ServerConnection::execPreparedOnce(const std::string &sql, const std::vector<Value> &parameters,
                                               const std::string &version)
{
    const std::string key = version + '\n' + sql;
    makeIdle();
    ServerParameters params(parameters);
    for (int attempt = 0;; ++attempt) {
        auto prepared = m_prepared.find(key);
        if (prepared == m_prepared.end()) {
            const std::string name = "datbrowser_" + std::to_string(++m_lastPrepared);
            if (!PQsendPrepare(m_conn.get(), name.c_str(), sql.c_str(), 0, nullptr))
                lost();
            ServerResult made = allResults();
            check(made.get(), sql);
            prepared = m_prepared.emplace(key, name).first;
        }
        if (!PQsendQueryPrepared(m_conn.get(), prepared->second.c_str(), params.size(), params.values(),
                                 params.lengths(), params.formats(), 0))
            lost();
        sent();
        ServerResult result = allResults();
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return result;
        // A failed statement is prepared afresh next time. One whose table was made anew under
        // it (the server then refuses the plan before running it) is prepared again at once.
        const char *state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
        if (m_conn && PQstatus(m_conn.get()) == CONNECTION_OK) {
            const UnstoppableWork cleanup;
            run(("DEALLOCATE " + prepared->second).c_str());
            m_prepared.erase(prepared);
        }
        if (attempt > 0 || !state || std::strcmp(state, "0A000") != 0)
            check(result.get(), sql);
    }
}

ServerResult ServerConnection::exec(const std::string &sql, ServerParameters &parameters)
{
    makeIdle();
    if (!PQsendQueryParams(m_conn.get(), sql.c_str(), parameters.size(), parameters.types(), parameters.values(),
                           parameters.lengths(), parameters.formats(), 0))
        lost();
    sent();
    ServerResult result = allResults();
    check(result.get(), sql);
    return result;
}

void ServerConnection::send(const std::string &sql, ServerParameters &parameters, ServerReader *reader)
{
    makeIdle();
    if (!PQsendQueryParams(m_conn.get(), sql.c_str(), parameters.size(), parameters.types(), parameters.values(),
                           parameters.lengths(), parameters.formats(), 0))
        lost();
    sent();
    PQsetSingleRowMode(m_conn.get());
    m_reader = reader;
    m_sent = sql;
}

ServerResult ServerConnection::nextResult()
{
    if (!m_conn)
        return nullptr;
    ServerResult result = takeResult();
    if (!result)
        return nullptr;
    const ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
        // Never sent by us; a connection in copy mode cannot be used again.
        m_conn.reset();
        m_reader = nullptr;
        throw EngineError(ServerCode, problem::SessionStatementRefused{"COPY"});
    }
    if (status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE || status == PGRES_NONFATAL_ERROR) {
        // The rest of the failed statement's results are read, so that the connection is idle.
        {
            const UnstoppableWork cleanup;
            while (ServerResult rest = takeResult()) {
            }
        }
        check(result.get(), m_sent);
    }
    return result;
}

void ServerConnection::copyIn(const std::string &sql)
{
    makeIdle();
    if (!PQsendQuery(m_conn.get(), sql.c_str()))
        lost();
    ServerResult result = takeResult();
    if (PQresultStatus(result.get()) != PGRES_COPY_IN) {
        while (ServerResult rest = takeResult()) {
        }
        check(result.get(), sql);
    }
}

void ServerConnection::putCopyData(const std::string &data)
{
    if (!m_conn || PQputCopyData(m_conn.get(), data.data(), int(data.size())) != 1)
        lost();
}

void ServerConnection::endCopy(const char *error)
{
    if (!m_conn)
        return;
    if (PQputCopyEnd(m_conn.get(), error) != 1)
        lost();
    ServerResult result = takeResult();
    while (ServerResult rest = takeResult()) {
    }
    if (!error)
        check(result.get(), "COPY");
}

bool ServerConnection::cancel()
{
    if (!m_conn)
        return true;
    if (!m_cancelled)
        m_cancelled = std::chrono::steady_clock::now();
    // The cancel travels on a connection of its own, on which libpq waits without bound (a server
    // that has stopped answering never closes it): it is sent from a thread of its own that owns
    // its handle. Until the server has taken it, nothing else goes to the server (a cancel taken
    // late would stop the next statement); a server that takes none within the grace loses the
    // connection, which the next call makes anew.
    auto taken = std::make_shared<std::atomic<bool>>(false);
    PGcancel *handle = cancelsUnderWay() < MostCancelsUnderWay ? PQgetCancel(m_conn.get()) : nullptr;
    if (handle) {
        ++cancelsUnderWay();
        std::thread([handle, taken] {
            char message[256];
            PQcancel(handle, message, sizeof message);
            PQfreeCancel(handle);
            taken->store(true);
            --cancelsUnderWay();
        }).detach();
    }
    while (!taken->load()) {
        if (std::chrono::steady_clock::now() - *m_cancelled > std::chrono::milliseconds(CancelGraceMs)) {
            drop();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Waits until the next result can be taken without blocking, in slices short enough for the
// application's windows to stay alive. Where the call is to stop, the server is asked to cancel the
// statement and its answer (the cancel's error) is waited for; a server that does not answer a
// cancel in time loses the connection.
void ServerConnection::awaitResult()
{
    // Asked even where the next row is there already: reading a million rows that the server
    // sent is a long call too.
    for (;;) {
        if (!m_cancelled && !keepWaiting() && !cancel())
            lost(NoAnswerToCancel);
        if (!m_conn || !PQisBusy(m_conn.get()))
            return;
        if (!m_cancelled)
            lookAtWait();
        if (m_cancelled) {
            if (std::chrono::steady_clock::now() - *m_cancelled > std::chrono::milliseconds(CancelGraceMs))
                lost(NoAnswerToCancel);
        }
        if (!awaitSocket(m_conn.get(), false) || !PQconsumeInput(m_conn.get()))
            lost();
    }
}

ServerResult ServerConnection::takeResult()
{
    if (!m_conn)
        return nullptr;
    awaitResult();
    ServerResult result(PQgetResult(m_conn.get()));
    if (!result) {
        m_cancelled.reset();
        // Answered, whatever the answer: the server did it or refused it. A connection that broke
        // answered nothing, and its loss says so.
        if (m_unanswered && PQstatus(m_conn.get()) == CONNECTION_OK) {
            m_unanswered = false;
            setChangeUnanswered(false);
        }
    }
    return result;
}

ServerResult ServerConnection::allResults()
{
    ServerResult kept;
    bool keptFailed = false;
    while (ServerResult result = takeResult()) {
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
            // Never sent by us; a connection in copy mode cannot be used again.
            m_conn.reset();
            m_reader = nullptr;
            throw EngineError(ServerCode, problem::SessionStatementRefused{"COPY"});
        }
        if (keptFailed)
            continue;
        keptFailed = status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE;
        kept = std::move(result);
    }
    return kept;
}

ServerResult ServerConnection::run(const char *sql)
{
    if (!m_conn || !PQsendQuery(m_conn.get(), sql))
        lost();
    // The connection's own statements (a reset after a user's statement) leave what was heard of
    // that statement's commit for it to be asked.
    lookLater();
    return allResults();
}

void ServerConnection::released(ServerReader *reader)
{
    if (m_reader == reader)
        m_reader = nullptr;
}

namespace {

// What the statement does, by its words: select, insert, update, delete, create, truncate; "" for
// anything else. A WITH's verb is the first changing one in it, else select.
std::string verbOf(const std::string &statement)
{
    std::vector<std::string> words;
    for (const SqlToken &token : tokenize(statement, SqlDialect::Server)) {
        if (token.kind == SqlToken::Kind::Word)
            words.push_back(foldCase(token.text));
    }
    if (words.empty())
        return {};
    static const std::set<std::string> verbs = {"select", "insert", "update", "delete", "create", "truncate"};
    if (words.front() == "values" || words.front() == "table")
        return "select";
    if (words.front() != "with")
        return verbs.count(words.front()) ? words.front() : std::string();
    for (const std::string &word : words) {
        if (word == "insert" || word == "update" || word == "delete")
            return word;
    }
    return "select";
}

} // namespace

std::optional<Problem> ServerConnection::missingGrant(const std::string &message, const std::string &statement) const
{
    auto object = [&](const char *kind) -> std::optional<std::string> {
        const std::string prefix = std::string("permission denied for ") + kind + " ";
        if (message.compare(0, prefix.size(), prefix) != 0)
            return std::nullopt;
        return message.substr(prefix.size());
    };
    const std::string verb = verbOf(statement);
    if (const auto table = object("table")) {
        if (verb.empty() || verb == "create")
            return std::nullopt;
        std::string right = verb;
        for (char &c : right)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return problem::MissingGrant{*table, right, user(), quoteIdentifier(m_schema) + "." + quoteIdentifier(*table)};
    }
    if (const auto sequence = object("sequence"))
        return problem::MissingSequenceGrant{*sequence, user(), quoteIdentifier(m_schema) + "." + quoteIdentifier(*sequence)};
    if (const auto schema = object("schema"))
        return problem::MissingSchemaGrant{*schema, verb == "create" ? "CREATE" : "USAGE", user(), quoteIdentifier(*schema)};
    return std::nullopt;
}

EngineError ServerConnection::errorOf(const pg_result *result, const std::string &statement) const
{
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char *primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string message = primary ? primary : trimmedMessage(m_conn ? PQerrorMessage(m_conn.get()) : "");
    if (state && std::strcmp(state, "42501") == 0) {
        if (std::optional<Problem> grant = missingGrant(message, statement))
            return EngineError(ServerCode, std::move(*grant), statement);
    }
    // The column as table.column, as SQLite names it in the same refusal, else the constraint.
    std::string named;
    const char *table = result ? PQresultErrorField(result, PG_DIAG_TABLE_NAME) : nullptr;
    const char *column = result ? PQresultErrorField(result, PG_DIAG_COLUMN_NAME) : nullptr;
    const char *constraint = result ? PQresultErrorField(result, PG_DIAG_CONSTRAINT_NAME) : nullptr;
    if (column)
        named = table ? std::string(table) + "." + column : std::string(column);
    else if (constraint)
        named = constraint;
    else if (table)
        named = table;
    return EngineError(ServerCode, problem::Server{state ? state : "", message, named}, statement);
}

void ServerConnection::check(const pg_result *result, const std::string &statement)
{
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE
        || status == PGRES_EMPTY_QUERY)
        return;
    if (!m_conn || PQstatus(m_conn.get()) != CONNECTION_OK)
        lost();
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    // The server shutting down or this session ended by an administrator: the connection is gone.
    if (state && (std::strncmp(state, "08", 2) == 0 || std::strncmp(state, "57P", 3) == 0))
        lost();
    throw errorOf(result, statement);
}

} // namespace engine
