// The connection to a server database: one per database of the map and process, made when a data
// set first needs it, as the table files share the one SQLite session. libpq does everything a
// connection string can say (service files, ~/.pgpass, PG* variables, TLS); what it does not have
// is a password the person knows, which the process's password list supplies (Passwords.h). A connection lost under a statement is one error; the
// next statement connects again.
#pragma once

#include "common/DatabaseMap.h"
#include "common/EngineError.h"
#include "common/Value.h"
#include "server/ServerValues.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

namespace engine {

struct ResultFree
{
    void operator()(pg_result *result) const;
};
using ServerResult = std::unique_ptr<pg_result, ResultFree>;

// A statement whose result is read row by row on the connection; it must be read to its end (or
// given up) before the connection can run anything else.
class ServerReader
{
public:
    virtual ~ServerReader() = default;
    virtual void readToEnd() = 0;
};

class ServerConnection
{
public:
    // Who uses a connection: the tables (the record editor's moves and posts, the catalog), or the
    // statements that people type. Each has its own, so that a result still being read never
    // holds up a table's move, nor a table's wait for a lock a statement.
    enum class Use { Tables, Statements };
    // The connection for database and use, connected (again) where it is not. Throws EngineError.
    static ServerConnection &to(const ServerDatabase &database, Use use = Use::Tables);

    const ServerDatabase &database() const { return m_database; }
    // The connection, its errors and password prompt naming directory from now on: several
    // directories may share one server database.
    ServerConnection &actingFor(const std::string &directory)
    {
        m_database.directory = directory;
        return *this;
    }
    // The schema the database's tables are in: the map's, else the server's current one.
    const std::string &schema() const { return m_schema; }
    // The role the connection acts as.
    std::string user() const;

    // While one lives, what is sent on the connection may change data: where the connection is
    // lost after it was sent and before the server answered it, the server may have carried it
    // out or not, and the EngineError says so (ChangeUnanswered), not that the connection was lost.
    class Changing
    {
    public:
        explicit Changing(ServerConnection &connection)
            : m_connection(connection)
            , m_was(std::exchange(connection.m_changing, true))
        {
        }
        ~Changing() { m_connection.m_changing = m_was; }
        Changing(const Changing &) = delete;
        Changing &operator=(const Changing &) = delete;

    private:
        ServerConnection &m_connection;
        bool m_was;
    };

    // Whether a statement that finds the connection gone may connect again and run once more:
    // a read may (reading twice changes nothing), a change never silently.
    enum class Repeat { Never, ReadOnce };

    // Runs one statement and returns its result. Throws EngineError with the server's message;
    // where the connection broke, a ServerConnectionCode error, and the next call connects again.
    ServerResult exec(const std::string &sql, const std::vector<Value> &parameters = {},
                      Repeat repeat = Repeat::Never);

    // The same through a statement prepared once per connection, for the statements a table runs
    // again and again (moves, posts), whose parsing and planning would cost as much as running
    // them. They name their columns, so a table altered under them is planned afresh, not refused.
    // version tells apart the same text over a table made anew (whose parameters may now have
    // other types).
    ServerResult execPrepared(const std::string &sql, const std::vector<Value> &parameters,
                              const std::string &version = {}, Repeat repeat = Repeat::Never);
    // True where a connection was made and nothing has found it gone yet.
    bool connected() const;
    // The server takes no changes on this connection: a standby, or read-only by its settings.
    bool readOnly() const;
    // Runs statement, and where it may be repeated and found the connection gone (the server
    // ended an idle session, restarted, or the network dropped it; not a stop by the person),
    // runs it once more on a connection made again.
    template <typename Statement>
    auto repeated(Repeat repeat, Statement statement) -> decltype(statement())
    {
        const bool wasConnected = connected();
        try {
            return statement();
        } catch (const EngineError &error) {
            if (repeat != Repeat::ReadOnce || !wasConnected || !worthRepeating(error))
                throw;
        }
        return statement();
    }

    // The same with parameters bound already (a user's statement's).
    ServerResult exec(const std::string &sql, ServerParameters &parameters);

    // Sends one statement whose rows are then read one at a time (readRow) by reader.
    void send(const std::string &sql, ServerParameters &parameters, ServerReader *reader);
    // The reader keeps the connection between its own statements (a cursor in a transaction of
    // its own): anyone else's statement first has it read to its end. released() ends that.
    void heldBy(ServerReader *reader) { m_reader = reader; }
    // The next result of what was sent: a row (PGRES_SINGLE_TUPLE), the end (PGRES_TUPLES_OK or
    // PGRES_COMMAND_OK), or null once all is read. Throws EngineError for a failure, once all its
    // results are read.
    ServerResult nextResult();
    // Undoes what a user's statement may have left on the connection that every data set shares:
    // an open transaction, settings, temporary objects, prepared statements, notifications,
    // advisory locks. Errors are left to the next statement to meet.
    void resetSession();

    // Asks the server to stop the statement being read, waiting (the windows painting) until the
    // server has taken the request. False where it took none in time: the connection is given up.
    bool cancel();
    // The next statement, a user's, may wait for other sessions' locks as long as it takes (the
    // person stops it with Escape); the next reset bounds the waits again.
    void withoutLockTimeout();
    // The reader is done with the connection.
    void released(ServerReader *reader);
    // Whether the server committed the last statement without the confirmation of a synchronous
    // standby that it waits for (it was cancelled while it waited): the change may be lost if the
    // server fails now. Asked once a statement.
    bool takeUnconfirmedCommit();

    // COPY ... FROM STDIN: starts it, sends data, and ends it (with an error message: gives it up).
    void copyIn(const std::string &sql);
    void putCopyData(const std::string &data);
    void endCopy(const char *error);

private:
    explicit ServerConnection(const ServerDatabase &database);
    // The error for a failed result, in the engine's terms.
    EngineError errorOf(const pg_result *result, const std::string &statement) const;
    // A right that the role lacks, from the server's refusal of statement ("permission denied
    // for table namen"), as a problem that names the object, the right and the GRANT that gives
    // it; nullopt for any other refusal.
    std::optional<Problem> missingGrant(const std::string &message, const std::string &statement) const;
    // Throws for a result that is no success.
    void check(const pg_result *result, const std::string &statement);

    static bool worthRepeating(const EngineError &error);
    ServerResult execOnce(const std::string &sql, const std::vector<Value> &parameters);
    ServerResult execPreparedOnce(const std::string &sql, const std::vector<Value> &parameters,
                                  const std::string &version);
    void connect();
    [[noreturn]] void throwNotConnected(pg_conn *conn) const;
    void applySettings();
    pg_conn *tryConnect(const std::string *password);
    void awaitConnected(pg_conn *conn);
    // Waits until the next result can be taken without blocking.
    void awaitResult();
    // The next result of what was sent, waited for; null once all are read.
    ServerResult takeResult();
    // Every result of what was sent, as PQexec gives them: the first that failed, else the last.
    ServerResult allResults();
    // Sends sql, without parameters, and waits for its results.
    ServerResult run(const char *sql);
    void makeIdle();
    // A statement is sent: what is known of the last one's wait and warnings goes.
    void sending();
    // The statement itself (not its preparing) went to the server.
    void sent();
    // The next look at what a statement waits for comes after a while from now.
    void lookLater();
    // The server's warnings on the connection are heard (the commit no standby confirmed); the
    // rest go where libpq sends them.
    void heedNotices();
    // A statement that has waited a while: what it waits for, asked from a connection of its own
    // (the standby's confirmation is said while the call waits).
    void lookAtWait();
    // The connection broke: it is dropped, and the error says so.
    [[noreturn]] void lost(const char *reason = nullptr);
    // Gives the connection up: the next call connects anew.
    void drop();

    ServerDatabase m_database;
    std::string m_schema;
    struct Closer
    {
        void operator()(pg_conn *conn) const;
    };
    std::unique_ptr<pg_conn, Closer> m_conn;
    std::string m_password; // the one from the list that the server took, for reconnecting
    ServerReader *m_reader = nullptr;
    std::string m_sent; // the statement whose results nextResult() takes, for its errors
    std::map<std::string, std::string> m_prepared; // statement text -> its name on this connection
    std::uint64_t m_lastPrepared = 0;
    // When the statement under way was asked to stop: a server that does not answer a cancel in
    // time loses the connection.
    std::optional<std::chrono::steady_clock::time_point> m_cancelled;
    bool m_unconfirmed = false;
    // Whether what is sent may change data (Changing), and whether such a statement was sent and
    // has had no answer yet.
    bool m_changing = false;
    bool m_unanswered = false;
    void (*m_passNotice)(void *, const pg_result *) = nullptr;
    // The connection that looks at what a long statement waits for, made when one first does.
    std::unique_ptr<pg_conn, Closer> m_looker;
    std::chrono::steady_clock::time_point m_nextLook;
};

} // namespace engine
