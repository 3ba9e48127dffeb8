// The engine's session: the one SQLite connection of the process, opened defensively when the
// first data set opens. Every table file in use is attached to it under a schema name of the
// session's choosing, shared by all users of that file and detached when the last one lets go.
// One connection, so that a post never waits for a query's half-read result on the same file.
#pragma once

#include "common/EngineError.h"
#include "common/Wait.h"
#include "files/Statement.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <memory>
#include <string>

struct sqlite3;

namespace engine {

// What makes a file the same file however its path is spelt: its device and inode. A file
// replaced on disk (written anew and renamed over the old name) is another file.
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator<(const FileIdentity &other) const
    {
        return device != other.device ? device < other.device : inode < other.inode;
    }
    bool operator==(const FileIdentity &other) const { return device == other.device && inode == other.inode; }
    bool operator!=(const FileIdentity &other) const { return !(*this == other); }
};

// The identity of the file at path now; nullopt where there is none.
std::optional<FileIdentity> identityOf(const std::string &path);

// When the file at path was last written, and its size: what tells a write that SQLite does not
// hear of (the bytes of another file copied over it in place).
struct FileTimes
{
    std::int64_t modifiedNs = 0;
    std::int64_t size = 0;
    bool operator==(const FileTimes &other) const { return modifiedNs == other.modifiedNs && size == other.size; }
    bool operator!=(const FileTimes &other) const { return !(*this == other); }
};
// nullopt where there is no file at path.
std::optional<FileTimes> timesOf(const std::string &path);

class Session
{
public:
    // The session, started on first use. Throws StartError where the engine cannot start.
    static Session &instance();
    // For tests: makes every start fail while set; ends a started session when set, where nothing
    // is attached to it (a table file still open keeps its session).
    static void setStartFailure(bool fail);
    // Ends the session once nothing is attached any more (tests start each case afresh).
    static void shutdownIfIdle();

    sqlite3 *handle() const { return m_db.get(); }
    // Lets go of the pages of the attached files that the session keeps: the next read reads
    // them from their files.
    void forgetCachedPages();

    // Attaches the file at absolutePath (which must exist) and returns its schema name; the same
    // file attached twice, under any spelling of its path, shares one schema. identity, where
    // given, receives the identity of the file attached.
    std::string attach(const std::string &absolutePath, FileIdentity *identity = nullptr);
    void release(const std::string &schema);
    bool isReadOnly(const std::string &schema) const;

    // Runs a statement without a result, as the session's own housekeeping.
    void exec(const std::string &sql);

    // Prepares the first statement of a user's SQL (the query window, tablequery) under the
    // session's authorizer: it may act on attached table files only, never on the session itself
    // (attach, detach, transactions, savepoints, writing pragmas, objects in the session's own
    // schemas), nor drop a table file's table. Throws EngineError with the refusal as a problem.
    Statement prepareForUser(const std::string &sql, std::string &rest);
    // The schemas that the statement prepared last by prepareForUser writes to.
    const std::set<std::string> &schemasWritten() const { return m_written; }

    // Writes made through this connection, counted for each attached file (schema) so that what
    // was worked out from a file's contents can tell whether it still holds; a write whose files
    // are not known (a user's statement) counts for every file.
    void noteWrite(const std::string &schema = {});
    std::uint64_t writesTo(const std::string &schema) const;

    // Write transactions: one at a time, BEGIN IMMEDIATE so that a locked file fails at once
    // (after the busy timeout) rather than halfway through a change.
    void begin();
    void commit();
    void rollback() noexcept;

    // Statements run from now on are interrupted past deadline (a count that may take a moment
    // only), until it is cleared with nullopt.
    void setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) { m_deadline = deadline; }

    // While one lives, a statement that meets another program's lock fails at once: for a look
    // that may as well come again later.
    class NoLockWait
    {
    public:
        explicit NoLockWait(Session &session) : m_session(session), m_before(session.m_waitForLocks)
        {
            session.m_waitForLocks = false;
        }
        ~NoLockWait() { m_session.m_waitForLocks = m_before; }
        NoLockWait(const NoLockWait &) = delete;
        NoLockWait &operator=(const NoLockWait &) = delete;

    private:
        Session &m_session;
        bool m_before;
    };

    // While one lives, a statement that meets another program's lock waits for it as long as it
    // takes, until the call is stopped: for the statements people type, who have Escape.
    class LockWaitUntilStopped
    {
    public:
        explicit LockWaitUntilStopped(Session &session) : m_session(session), m_before(session.m_lockWaitBounded)
        {
            session.m_lockWaitBounded = false;
        }
        ~LockWaitUntilStopped() { m_session.m_lockWaitBounded = m_before; }
        LockWaitUntilStopped(const LockWaitUntilStopped &) = delete;
        LockWaitUntilStopped &operator=(const LockWaitUntilStopped &) = delete;

    private:
        Session &m_session;
        bool m_before;
    };

    // How long a statement waits for another program's lock on a file before it fails.
    static constexpr int BusyTimeoutMs = LockWaitMilliseconds;
    // No value read or written may be longer: a hostile file cannot make the engine build a
    // value of gigabytes.
    static constexpr int MaxValueBytes = 64 << 20;

private:
    // Virtual machine instructions between two calls of the progress handler: some tens of
    // microseconds of work, far below the hook's poll of 10 ms, and too rare to cost a walk
    // through a table anything.
    static constexpr int ProgressInstructions = 10000;
    static constexpr int BusySleepMs = 5;

    Session();
    struct Closer
    {
        void operator()(sqlite3 *db) const;
    };
    struct Attached
    {
        std::string schema;
        int users = 0;
    };
    void detachUnused();
    // While a statement works: the deadline and the application's wait hook.
    static int progress(void *session);
    // While a statement waits for another program's lock: in short sleeps, up to the busy timeout.
    static int busy(void *session, int count);
    static int authorize(void *session, int action, const char *arg1, const char *arg2, const char *database,
                         const char *trigger);

    // Why the authorizer refused the statement being prepared; none where it did not.
    std::optional<Problem> m_refusal;
    std::set<std::string> m_written;

    std::unique_ptr<sqlite3, Closer> m_db;
    std::map<FileIdentity, Attached> m_byIdentity;
    std::map<std::string, std::uint64_t> m_writes; // by schema
    std::uint64_t m_writesToAll = 0;
    // The start of every schema name of this session: drawn at random, so that no statement
    // can name a file's schema instead of the file (a guessed "t1" would reach the first file
    // attached, past every check that a statement names table files only).
    std::string m_schemaPrefix;
    int m_nextSchema = 1;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    std::chrono::steady_clock::time_point m_busySince;
    bool m_waitForLocks = true;
    bool m_lockWaitBounded = true;
};

// The table file that the engine works on while one lives: SQLite's messages about a file (locked,
// read-only, not a database, damaged, full) do not say which, and a statement over several files
// leaves the person guessing; with this, they name it. The innermost one counts. It refers to the
// path, which outlives it, instead of copying it: a result's every row is read under one.
class FileAtWork
{
public:
    enum class Failures {
        Any,    // every failure at all (attaching the file: nothing else is at work)
        All,    // every failure about a file is about this one (the only file at work)
        Writes, // only the failures of writing (the one file written among others read)
    };
    explicit FileAtWork(const std::string &path, Failures failures = Failures::All);
    FileAtWork(std::string &&path, Failures failures = Failures::All) = delete;
    ~FileAtWork();
    FileAtWork(const FileAtWork &) = delete;
    FileAtWork &operator=(const FileAtWork &) = delete;

    // SQLite's failure code with its message, naming the file at work where it is about one.
    static EngineError sqliteError(int code, const std::string &message, const std::string &statement);

private:
    const std::string &m_path;
    Failures m_failures;
    FileAtWork *m_outer;
};

[[noreturn]] void throwError(sqlite3 *db, int code, const std::string &statement = {});

} // namespace engine
