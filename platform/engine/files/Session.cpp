// Session: the defensive connection, attaching and detaching table files, write transactions.
#include "files/Session.h"

#include "common/EngineError.h"
#include "common/Paths.h"
#include "common/SqlText.h"
#include "common/Wait.h"
#include "files/Statement.h"

#include <sqlite3.h>

#include <thread>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace engine {

static_assert(ReadOnlyCode == SQLITE_READONLY, "the engine's read-only code is SQLite's");
static_assert(StoreReadCode == SQLITE_IOERR, "the engine's code for an unreadable result is SQLite's");
static_assert(StoreFullCode == SQLITE_FULL, "the engine's code for a full temporary file is SQLite's");
static_assert(MisuseCode == SQLITE_MISUSE, "the engine's code for an empty or double statement is SQLite's");

namespace {

std::unique_ptr<Session> &current()
{
    static std::unique_ptr<Session> session;
    return session;
}

bool &startFails()
{
    static bool fails = false;
    return fails;
}


} // namespace

void Session::Closer::operator()(sqlite3 *db) const
{
    // close_v2 waits for statements still open (a query's result) instead of failing.
    sqlite3_close_v2(db);
}

Session &Session::instance()
{
    if (startFails())
        throw StartError();
    if (!current())
        current().reset(new Session());
    return *current();
}

void Session::setStartFailure(bool fail)
{
    startFails() = fail;
    if (fail)
        shutdownIfIdle();
}

void Session::shutdownIfIdle()
{
    if (!current())
        return;
    for (const auto &entry : current()->m_byIdentity) {
        if (entry.second.users > 0)
            return;
    }
    current().reset();
}

Session::Session()
{
    std::random_device random;
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "f%08x%08x_", unsigned(random()), unsigned(random()));
    m_schemaPrefix = prefix;
    if (sqlite3_initialize() != SQLITE_OK)
        throw StartError();
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    m_db.reset(db);
    if (rc != SQLITE_OK)
        throw StartError();

    // Table files are untrusted input: no schema may run functions with side effects, no FTS3
    // tokenizer may be handed a pointer, nothing may load code, and a damaged page is caught
    // before it is used. Double-quoted text is always a name, never a string.
    // A session that cannot be made defensive is not started at all.
    for (const auto &setting : {std::pair<int, int>{SQLITE_DBCONFIG_DEFENSIVE, 1},
                                {SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0},
                                {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                                {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
                                {SQLITE_DBCONFIG_DQS_DML, 0},
                                {SQLITE_DBCONFIG_DQS_DDL, 0}}) {
        int now = -1;
        if (sqlite3_db_config(db, setting.first, setting.second, &now) != SQLITE_OK || now != setting.second)
            throw StartError();
    }
    if (sqlite3_enable_load_extension(db, 0) != SQLITE_OK)
        throw StartError();
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, MaxValueBytes);
    // Instead of SQLite's own busy timeout, which sleeps without a word for as long as it lasts:
    // the same bound, in sleeps short enough for the windows to stay alive and Escape to end it.
    sqlite3_busy_handler(db, &Session::busy, this);
    sqlite3_progress_handler(db, ProgressInstructions, &Session::progress, this);
    exec("PRAGMA trusted_schema = OFF");
    exec("PRAGMA cell_size_check = ON");
    exec("PRAGMA mmap_size = 0");
}

int Session::progress(void *context)
{
    const Session *session = static_cast<Session *>(context);
    if (session->m_deadline && std::chrono::steady_clock::now() > *session->m_deadline)
        return 1;
    return keepWaiting() ? 0 : 1;
}

int Session::busy(void *context, int count)
{
    Session *session = static_cast<Session *>(context);
    const auto now = std::chrono::steady_clock::now();
    if (!session->m_waitForLocks)
        return 0;
    if (count == 0)
        session->m_busySince = now;
    if (!keepWaiting())
        return 0;
    if (!session->m_lockWaitBounded) {
        std::this_thread::sleep_for(std::chrono::milliseconds(BusySleepMs));
        return 1;
    }
    const auto waited = now - session->m_busySince;
    if (waited >= std::chrono::milliseconds(BusyTimeoutMs))
        return 0;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(BusySleepMs), std::chrono::milliseconds(BusyTimeoutMs) - waited));
    return 1;
}

std::optional<FileIdentity> identityOf(const std::string &path)
{
#ifdef _WIN32
    std::error_code error;
    const auto canonical = std::filesystem::canonical(path, error);
    if (error)
        return std::nullopt;
    return FileIdentity{0, std::hash<std::string>()(canonical.string())};
#else
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)};
#endif
}

std::optional<FileTimes> timesOf(const std::string &path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileTimes{std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec, std::int64_t(status.st_size)};
}

void Session::forgetCachedPages()
{
    sqlite3_db_release_memory(handle());
}

namespace {

// One connection reads one text encoding: a table file in UTF-16 cannot be attached beside the
// others, and SQLite's own message would not tell a person why.
void refuseOtherTextEncoding(const std::string &path)
{
    unsigned char header[60] = {};
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return;
    const std::size_t read = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    if (read < sizeof header || std::memcmp(header, "SQLite format 3", 16) != 0)
        return;
    const unsigned encoding = unsigned(header[56]) << 24 | unsigned(header[57]) << 16 | unsigned(header[58]) << 8
                              | unsigned(header[59]);
    if (encoding == 2 || encoding == 3)
        throw EngineError(NoTableCode, problem::Utf16File{path});
}

} // namespace

std::string Session::attach(const std::string &absolutePath, FileIdentity *identity)
{
    const std::optional<FileIdentity> file = identityOf(absolutePath);
    if (!file)
        throw EngineError(FileMissingCode, problem::TableFileMissing{absolutePath});
    if (identity)
        *identity = *file;
    auto found = m_byIdentity.find(*file);
    if (found != m_byIdentity.end()) {
        ++found->second.users;
        return found->second.schema;
    }
    detachUnused();
    refuseOtherTextEncoding(absolutePath);
    const FileAtWork named(absolutePath, FileAtWork::Failures::Any);
    const std::string schema = m_schemaPrefix + std::to_string(m_nextSchema++);
    Statement attach(handle(), "ATTACH DATABASE ?1 AS " + quoteIdentifier(schema));
    attach.bind(1, Value::fromText(absolutePath));
    attach.step();
    exec("PRAGMA " + quoteIdentifier(schema) + ".mmap_size = 0");
    // A bounded page cache per file: walking ten million records costs no more memory than ten
    // thousand, and keyed seeks need little more than a tree's upper levels.
    exec("PRAGMA " + quoteIdentifier(schema) + ".cache_size = -1024");
    m_byIdentity[*file] = {schema, 1};
    return schema;
}

void Session::release(const std::string &schema)
{
    for (auto &entry : m_byIdentity) {
        if (entry.second.schema == schema && entry.second.users > 0)
            --entry.second.users;
    }
    detachUnused();
}

// A file still read by an open statement cannot be detached yet; it stays until a later call.
void Session::detachUnused()
{
    const UnstoppableWork cleanup;
    for (auto it = m_byIdentity.begin(); it != m_byIdentity.end();) {
        if (it->second.users == 0
            && sqlite3_exec(handle(), ("DETACH DATABASE " + quoteIdentifier(it->second.schema)).c_str(), nullptr,
                            nullptr, nullptr)
                   == SQLITE_OK) {
            m_writes.erase(it->second.schema);
            it = m_byIdentity.erase(it);
        }
        else
            ++it;
    }
}

bool Session::isReadOnly(const std::string &schema) const
{
    return sqlite3_db_readonly(handle(), schema.c_str()) == 1;
}

void Session::exec(const std::string &sql)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(handle(), sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw FileAtWork::sqliteError(sqlite3_extended_errcode(handle()), message, sql);
    }
}

namespace {

bool equalsFolded(const char *text, const char *lower)
{
    return text && foldCase(text) == lower;
}

// Pragmas that only read, and whether they take a table or index name as their argument.
bool readingPragma(const char *name, const char *argument)
{
    static const char *const withName[] = {"table_info", "table_xinfo", "table_list", "index_list", "index_info",
                                           "index_xinfo", "foreign_key_list", "foreign_key_check",
                                           "integrity_check", "quick_check"};
    static const char *const bare[] = {"collation_list", "function_list", "module_list", "pragma_list",
                                       "compile_options", "database_list", "page_count", "page_size",
                                       "freelist_count", "encoding", "user_version", "application_id",
                                       "schema_version", "data_version", "journal_mode", "auto_vacuum",
                                       "max_page_count", "foreign_keys"};
    for (const char *pragma : withName) {
        if (equalsFolded(name, pragma))
            return true;
    }
    for (const char *pragma : bare) {
        if (equalsFolded(name, pragma))
            return argument == nullptr;
    }
    return false;
}

bool sessionSchema(const char *database)
{
    return !database || equalsFolded(database, "main") || equalsFolded(database, "temp");
}

} // namespace

int Session::authorize(void *context, int action, const char *arg1, const char *arg2, const char *database,
                       const char *)
{
    Session &session = *static_cast<Session *>(context);
    std::optional<Problem> &refusal = session.m_refusal;
    switch (action) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        if (database)
            session.m_written.insert(database);
        return SQLITE_OK;
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        refusal = problem::AttachRefused{};
        return SQLITE_DENY;
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        refusal = problem::TransactionRefused{};
        return SQLITE_DENY;
    case SQLITE_PRAGMA:
        if (readingPragma(arg1, arg2))
            return SQLITE_OK;
        refusal = problem::PragmaRefused{arg1 ? arg1 : ""};
        return SQLITE_DENY;
    case SQLITE_DROP_TABLE:
        refusal = problem::DropTableRefused{arg1 ? arg1 : ""};
        return SQLITE_DENY;
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_VTABLE:
        refusal = problem::TemporaryObjectRefused{};
        return SQLITE_DENY;
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_ALTER_TABLE:
        // ALTER TABLE names its database in the first argument. Rows of the session's own schemas
        // need no check: no table can be made there, and the engine's own writes to them (a
        // virtual table's declaration) must go through.
        if (!sessionSchema(action == SQLITE_ALTER_TABLE ? arg1 : database))
            return SQLITE_OK;
        refusal = problem::ObjectOutsideFileRefused{};
        return SQLITE_DENY;
    default:
        return SQLITE_OK;
    }
}

namespace {

// What the authorizer is not asked about: VACUUM (INTO writes a database file at any path) and
// renaming a table file's table (the table is named by its file).
void refuseUnauthorizedForms(const std::string &sql)
{
    std::vector<std::string> words;
    for (const SqlToken &token : tokenize(sql)) {
        if (token.isBlank())
            continue;
        if (token.text == ";")
            break;
        words.push_back(token.kind == SqlToken::Kind::Word ? foldCase(token.text) : std::string());
    }
    const bool explain = !words.empty() && words[0] == "explain";
    std::size_t first = explain ? 1 : 0;
    if (explain && words.size() > 2 && words[1] == "query" && words[2] == "plan")
        first = 3;
    if (first < words.size() && words[first] == "vacuum")
        throw EngineError(SQLITE_AUTH, problem::VacuumRefused{}, sql);
    if (first + 1 < words.size() && words[first] == "alter" && words[first + 1] == "table") {
        for (std::size_t i = first + 2; i + 1 < words.size(); ++i) {
            if (words[i] == "rename" && words[i + 1] == "to")
                throw EngineError(SQLITE_AUTH, problem::RenameRefused{}, sql);
        }
    }
}

} // namespace

Statement Session::prepareForUser(const std::string &sql, std::string &rest)
{
    refuseUnauthorizedForms(sql);
    m_refusal.reset();
    m_written.clear();
    sqlite3_set_authorizer(handle(), &Session::authorize, this);
    struct Unset
    {
        sqlite3 *db;
        ~Unset() { sqlite3_set_authorizer(db, nullptr, nullptr); }
    } unset{handle()};
    try {
        return Statement(handle(), sql, rest);
    } catch (const EngineError &) {
        if (!m_refusal)
            throw;
        throw EngineError(SQLITE_AUTH, *m_refusal, sql);
    }
}

void Session::noteWrite(const std::string &schema)
{
    if (schema.empty())
        ++m_writesToAll;
    else
        ++m_writes[schema];
}

std::uint64_t Session::writesTo(const std::string &schema) const
{
    const auto found = m_writes.find(schema);
    return m_writesToAll + (found == m_writes.end() ? 0 : found->second);
}

void Session::begin()
{
    exec("BEGIN IMMEDIATE");
}

void Session::commit()
{
    exec("COMMIT");
}

void Session::rollback() noexcept
{
    const UnstoppableWork cleanup;
    if (!sqlite3_get_autocommit(handle()))
        sqlite3_exec(handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void throwError(sqlite3 *db, int code, const std::string &statement)
{
    const int extended = db ? sqlite3_extended_errcode(db) : code;
    throw FileAtWork::sqliteError(extended ? extended : code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code), statement);
}

namespace {
thread_local FileAtWork *innermostFile = nullptr;
} // namespace

FileAtWork::FileAtWork(const std::string &path, Failures failures)
    : m_path(path), m_failures(failures), m_outer(innermostFile)
{
    innermostFile = this;
}

FileAtWork::~FileAtWork()
{
    innermostFile = m_outer;
}

namespace {

// The directory of SQLite's own temporary files, found as SQLite finds it: SQLITE_TMPDIR, TMPDIR,
// /var/tmp, /usr/tmp, /tmp, the first that is a directory this process may write.
#ifndef _WIN32
std::string sqliteTemporaryDirectory()
{
    const char *candidates[] = {std::getenv("SQLITE_TMPDIR"), std::getenv("TMPDIR"), "/var/tmp", "/usr/tmp", "/tmp"};
    for (const char *candidate : candidates) {
        struct stat status;
        if (candidate && *candidate && ::stat(candidate, &status) == 0 && S_ISDIR(status.st_mode)
            && ::access(candidate, W_OK | X_OK) == 0)
            return candidate;
    }
    return ".";
}
#endif

// Where a write found a disk full: the temporary directory, where that lies on another disk than
// the file written and has less room; else the file's own disk (nullopt).
std::optional<std::string> fullTemporaryDirectory(const std::string &file)
{
#ifdef _WIN32
    static_cast<void>(file);
    return std::nullopt;
#else
    const std::string temporary = sqliteTemporaryDirectory();
    struct statvfs temporaryDisk;
    if (::statvfs(temporary.c_str(), &temporaryDisk) != 0)
        return std::nullopt;
    const auto room = [](const struct statvfs &disk) { return std::uint64_t(disk.f_bavail) * disk.f_frsize; };
    if (!file.empty()) {
        const std::string::size_type slash = file.find_last_of('/');
        const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
        struct statvfs fileDisk;
        if (::statvfs(directory.c_str(), &fileDisk) != 0 || fileDisk.f_fsid == temporaryDisk.f_fsid
            || room(fileDisk) <= room(temporaryDisk))
            return std::nullopt;
        return temporary;
    }
    // No file at work: the temporary directory where it is nearly full.
    return room(temporaryDisk) < (std::uint64_t(16) << 20) ? std::optional<std::string>(temporary) : std::nullopt;
#endif
}

} // namespace

EngineError FileAtWork::sqliteError(int code, const std::string &message, const std::string &statement)
{
    if ((code & 0xFF) == SQLITE_FULL) {
        const FileAtWork *file = innermostFile;
        if (const std::optional<std::string> temporary = fullTemporaryDirectory(file ? file->m_path : std::string()))
            return EngineError(code, problem::TemporaryDirectoryFull{*temporary, message}, statement);
    }
    bool aboutFile = false;
    bool writing = false;
    switch (code & 0xFF) {
    // Another program's lock that a write waits for is, but for a commit's moment, the lock of
    // the file written: readers of the others only wait for a commit.
    case SQLITE_BUSY:
    case SQLITE_READONLY:
    case SQLITE_FULL: aboutFile = writing = true; break;
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB: aboutFile = true; break;
    default: break;
    }
    const FileAtWork *file = innermostFile;
    bool named = false;
    if (file && !file->m_path.empty()) {
        switch (file->m_failures) {
        case Failures::Any: named = true; break;
        case Failures::All: named = aboutFile; break;
        case Failures::Writes: named = writing; break;
        }
    }
    if (!named)
        return EngineError(code, message, statement);
    return EngineError(code, problem::SqliteFile{message, file->m_path}, statement);
}

} // namespace engine
