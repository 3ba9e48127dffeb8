// Waits on the engine, from the windows' side: for each long call (a table-file query whose first
// row takes seconds or never comes, one long function call, a slow generated column, a count of
// ten million rows and Ctrl+End's read of them, the commit of an UPDATE of 200 MB and the rollback
// after Escape stopped one, arriving on a 30 MB memo, a post
// behind another program's write lock, a server query
// whose first row takes seconds, a server post or Next behind another session's row lock or
// ACCESS EXCLUSIVE lock), the longest gap between two ticks of a 10 ms timer in the windows'
// thread while it runs, and the time from Escape to control back. And what the waits cost where
// nothing waits: a read with the progress handler against the same read without it (plain
// SQLite), a query's read and a table's posts with the windows' wait handler against the same
// without one, and a read, posts, jumps and an open with its first record with the engine's calls
// on its thread against the same with them made on the windows' thread, all in the same run.
//
// The server cases run on the benchmark server of bench_server ($BENCH_SERVER_DIR, default
// /tmp/datbrowser-bench-pg), started and stopped here. Runs under Qt's offscreen platform.
// Exits 1 where a goal is missed.
#include "BenchServer.h"
#include "common/Wait.h"
#include "DBErrors.h"
#include "RatioReporter.h"
#include "SampleTables.h"
#include "TApplication.h"
#include "TDataSource.h"
#include "TDBMemo.h"
#include "TickGaps.h"
#include "TQuery.h"
#include "TTable.h"
#include "WaitIndicator.h"
#include "Waits.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/types.h>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t ReadRows = 1000000;
// The table that counts and Ctrl+End walk: as large as the windows are to stay alive over.
constexpr std::int64_t LargeRows = 10000000;
constexpr qint64 GapGoalMs = 100;
// Escape to control back: at once where the engine stops, within half a second where the call
// is given up.
constexpr qint64 EscapeGoalMs = 500;

// The windows' wait handler, as the application installs it.
WaitIndicator *waits = nullptr;

std::string dataDir(const std::string &name, std::int64_t rows)
{
    const char *root = std::getenv("BENCH_DATA_DIR");
    const fs::path dir = fs::path(root ? root : "/tmp/datbrowser-bench") / name;
    if (!fs::exists(dir / "namen.db")) {
        fs::create_directories(dir);
        sampletables::makeLargePersons(dir.string(), rows);
    }
    return dir.string();
}

std::string serverTableDir()
{
    return (fs::path(benchserver::directory()) / "waits").string();
}

void execOnServer(PGconn *conn, const std::string &sql)
{
    PQclear(PQexec(conn, sql.c_str()));
}

QWidget *window()
{
    static QWidget *shown = [] {
        auto *widget = new QWidget;
        widget->resize(200, 100);
        widget->show();
        return widget;
    }();
    return shown;
}

struct WaitFigures
{
    qint64 gapMs = 0;
    qint64 totalMs = 0;
    qint64 escapeMs = -1; // from Escape to control back; -1 where none was pressed
    bool stopped = false;
    QString message;
};

// Runs action as a handler would, with Escape pressed after escapeAt ms (never where negative).
template <class Action>
WaitFigures measure(int escapeAt, Action &&action)
{
    WaitFigures figures;
    QElapsedTimer clock;
    qint64 pressed = -1;
    // Pressed only while the action runs: a call that ends first leaves it unpressed.
    QTimer escape;
    escape.setSingleShot(true);
    QObject::connect(&escape, &QTimer::timeout, window(), [&] {
        pressed = clock.elapsed();
        QTest::keyClick(window(), Qt::Key_Escape);
    });
    if (escapeAt >= 0)
        escape.start(escapeAt);
    TickGaps gaps;
    clock.start();
    try {
        action();
    } catch (const EAbort &) {
        figures.stopped = true;
    } catch (const Exception &error) {
        figures.message = error.Message();
    }
    figures.totalMs = clock.elapsed();
    figures.gapMs = gaps.longest();
    if (pressed >= 0)
        figures.escapeMs = figures.totalMs - pressed;
    QTest::qWait(50);
    return figures;
}

struct Case
{
    std::string name;
    WaitFigures figures;
};
std::vector<Case> &cases()
{
    static std::vector<Case> all;
    return all;
}

// A statement run as the query window runs it: opened for its rows, or carried out (change).
void queryCase(const std::string &name, const std::string &dir, const char *sql, int escapeAt, bool change = false)
{
    TQuery query;
    query.SetDatabaseName(QString::fromStdString(dir));
    query.SetSQL({QString::fromLatin1(sql)});
    cases().push_back({name, measure(escapeAt, [&] { change ? query.ExecSQL() : query.Open(); })});
}

// A table's post (or Next) while another program holds a lock: taken by hold, let go by release.
template <class Hold, class Release>
void lockCase(const std::string &name, const std::string &dir, bool post, int escapeAt, Hold hold, Release release)
{
    TTable table;
    table.SetDatabaseName(QString::fromStdString(dir));
    table.SetTableName(QStringLiteral("namen.db"));
    table.Open();
    if (post) {
        table.Edit();
        table.Fields(1)->SetAsString(QStringLiteral("Zora"));
    }
    hold();
    cases().push_back({name, measure(escapeAt, [&] { post ? table.Post() : table.Next(); })});
    release();
    table.Cancel();
}

// Runs sql on a table file with a connection of its own, as another program would make it.
void makeFile(const std::string &file, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// A table file whose generated column takes seconds for each record: a Next, with Escape.
void generatedColumnCase(const std::string &dir)
{
    makeFile(dir + "/langsam.db",
             "CREATE TABLE IF NOT EXISTS langsam(\"Nr\" INTEGER PRIMARY KEY, \"Vorname\" TEXT, \"Langsam\" INT "
             "GENERATED ALWAYS AS (instr(printf('%.*c', 10000000, 'a'), printf('%.*c', 20000, 'a') || \"Vorname\")) "
             "VIRTUAL); INSERT OR IGNORE INTO langsam(\"Nr\", \"Vorname\") VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    TTable table;
    table.SetDatabaseName(QString::fromStdString(dir));
    table.SetTableName(QStringLiteral("langsam.db"));
    table.Open();
    cases().push_back({"table file: Next onto a slow generated column, Escape", measure(500, [&] { table.Next(); })});
    // The next move waits for the call given up.
    cases().push_back({"table file: the move after it", measure(-1, [&] { table.Next(); })});
}

// An UPDATE of every row of a 200 MB table, whose commit is one long step, and the same stopped by
// Escape, whose rollback is one.
void updateCases(const std::string &dir)
{
    const std::string file = dir + "/gross.db";
    std::remove(file.c_str());
    makeFile(file,
             "CREATE TABLE gross(Nr INTEGER PRIMARY KEY, Vorname TEXT, \"Alter\" INT);"
             "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM r WHERE i < 500000)"
             " INSERT INTO gross SELECT i, printf('%08d%.400c', i, 'x'), 1 FROM r");
    const char *update = "UPDATE \"gross.db\" SET \"Alter\" = \"Alter\" + 1, Vorname = lower(Vorname)";
    queryCase("table file: UPDATE of 200 MB, with its commit", dir, update, -1, true);
    queryCase("table file: the same, Escape at 500 ms: its rollback", dir, update, 500, true);
    std::remove(file.c_str());
}

// A query's result of every row of a table, read to its end as Ctrl+End does.
void lastCase(const std::string &name, const std::string &dir)
{
    TQuery query;
    query.SetDatabaseName(QString::fromStdString(dir));
    query.SetSQL({QStringLiteral("SELECT * FROM namen.db")});
    query.Open();
    cases().push_back({name, measure(-1, [&] { query.Last(); })});
}

// Arriving on a record whose memo holds 30 MB of lines, in a shown memo, and leaving it.
void largeValueCase(const std::string &dir)
{
    const std::string large = dir + "/gross";
    fs::create_directories(large);
    if (!fs::exists(large + "/namen.db"))
        makeFile(large + "/namen.db",
             "CREATE TABLE namen (Nr INTEGER PRIMARY KEY, Vorname VARCHAR(20), Eigenschaften TEXT);"
             "INSERT INTO namen VALUES (1, 'Anna', 'kurz'), (3, 'Clara', 'kurz');"
             "INSERT INTO namen VALUES (2, 'Bernd', replace(printf('%.*c', 500000, 'x'), 'x', "
             "'Eine Zeile eines langen Protokolls, wie es ein Programm schreibt.' || char(10)))");
    QWidget shown;
    shown.resize(400, 300);
    TTable table;
    table.SetDatabaseName(QString::fromStdString(large));
    table.SetTableName(QStringLiteral("namen.db"));
    TDataSource source;
    source.SetDataSet(&table);
    auto *memo = new TDBMemo(&shown);
    memo->setGeometry(10, 10, 380, 280);
    memo->SetDataSource(&source);
    memo->SetDataField(QStringLiteral("Eigenschaften"));
    shown.show();
    if (!QTest::qWaitForWindowExposed(&shown))
        return;
    table.Open();
    cases().push_back({"table file: arriving on a 30 MB memo", measure(-1, [&] {
                           table.Next();
                           shown.repaint();
                       })});
    cases().push_back({"table file: leaving it", measure(-1, [&] {
                           table.Next();
                           shown.repaint();
                       })});
}

// A server that stops answering altogether (its backend and postmaster stopped, as when its host
// drops off the network) while a statement runs: Escape at 600 ms, the server answers again at
// 3 s, and the next statement works.
void frozenServerCase(const std::string &dir)
{
    TQuery backend;
    backend.SetDatabaseName(QString::fromStdString(dir));
    backend.SetSQL({QStringLiteral("SELECT pg_backend_pid() AS p")});
    backend.Open();
    const pid_t serving = pid_t(backend.FieldByName(QStringLiteral("p"))->AsInteger());
    backend.Close();
    pid_t postmaster = 0;
    if (FILE *stat = std::fopen(("/proc/" + std::to_string(serving) + "/stat").c_str(), "r")) {
        char line[1024] = {};
        if (std::fgets(line, sizeof line, stat))
            if (const char *end = std::strrchr(line, ')'))
                std::sscanf(end + 2, "%*c %d", &postmaster);
        std::fclose(stat);
    }
    if (postmaster <= 1)
        return;
    TQuery slow;
    slow.SetDatabaseName(QString::fromStdString(dir));
    slow.SetSQL({QStringLiteral("SELECT pg_sleep(5), 1 AS x")});
    QTimer::singleShot(300, window(), [&] {
        ::kill(postmaster, SIGSTOP);
        ::kill(serving, SIGSTOP);
    });
    QTimer::singleShot(3000, window(), [&] {
        ::kill(serving, SIGCONT);
        ::kill(postmaster, SIGCONT);
    });
    cases().push_back({"server: frozen by SIGSTOP, Escape at 600 ms", measure(600, [&] { slow.Open(); })});
    QTest::qWait(3200);
    TQuery after;
    after.SetDatabaseName(QString::fromStdString(dir));
    after.SetSQL({QStringLiteral("SELECT count(*) AS n FROM namen.db")});
    cases().push_back({"server: the statement after it", measure(-1, [&] { after.Open(); })});
}

void runWaitCases()
{
    const std::string files = dataDir("waits", 1000);
    const char *slowCount =
        "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM r WHERE i < 35000000) SELECT count(*) FROM r";
    const char *noRow = "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM r) "
                        "SELECT (SELECT Vorname FROM \"namen.db\" WHERE rowid = 1) FROM r WHERE i < 0";
    queryCase("table file: first row after 5 s, Escape at 1 s", files, slowCount, 1000);
    queryCase("table file: no row ever, Escape at 1 s", files, noRow, 1000);

    sqlite3 *peer = nullptr;
    sqlite3_open((files + "/namen.db").c_str(), &peer);
    auto holdFile = [&] { sqlite3_exec(peer, "BEGIN IMMEDIATE; UPDATE namen SET \"Alter\" = 1", nullptr, nullptr, nullptr); };
    auto releaseFile = [&] { sqlite3_exec(peer, "ROLLBACK", nullptr, nullptr, nullptr); };
    lockCase("table file: post behind a write lock", files, true, -1, holdFile, releaseFile);
    lockCase("table file: post behind a write lock, Escape", files, true, 500, holdFile, releaseFile);
    sqlite3_close(peer);

    // One long function call, which SQLite cannot interrupt: the call is given up on Escape.
    const char *longCall = "SELECT instr(printf('%.*c', 20000000, 'a'), printf('%.*c', 20000, 'a') || 'b') AS r";
    queryCase("table file: one long function call, Escape at 1 s", files, longCall, 1000);
    generatedColumnCase(files);
    const std::string large = dataDir("persons_" + std::to_string(LargeRows), LargeRows);
    queryCase("table file: count(*) of 10M rows", large, "SELECT count(*) FROM namen.db", -1);
    updateCases(files);
    lastCase("table file: Last over a 10M-row result", large);
    largeValueCase(files);

    PGconn *other = PQconnectdb(benchserver::connection().c_str());
    const std::string server = serverTableDir();
    queryCase("server: first row after 5 s, Escape at 1 s", server, "SELECT pg_sleep(5), 1 AS x", 1000);
    const struct
    {
        const char *name;
        const char *lock;
        bool post;
    } locks[] = {
        {"server: post behind a row lock", "SELECT * FROM waits.namen WHERE \"Nr\" = 1 FOR UPDATE", true},
        {"server: post behind an exclusive lock", "LOCK TABLE waits.namen IN ACCESS EXCLUSIVE MODE", true},
        {"server: next behind a row lock", "SELECT * FROM waits.namen WHERE \"Nr\" = 2 FOR UPDATE", false},
        {"server: next behind an exclusive lock", "LOCK TABLE waits.namen IN ACCESS EXCLUSIVE MODE", false},
    };
    for (const auto &lock : locks) {
        auto hold = [&] { execOnServer(other, std::string("BEGIN; ") + lock.lock); };
        auto release = [&] { execOnServer(other, "ROLLBACK"); };
        lockCase(lock.name, server, lock.post, -1, hold, release);
        lockCase(std::string(lock.name) + ", Escape", server, lock.post, 500, hold, release);
    }
    PQfinish(other);
    frozenServerCase(server);
}

// Plain SQLite reading the table, every column as text; with the engine's progress handler
// (the same instructions apart, the same work a call) where progress is set.
void plainRead(benchmark::State &state, bool progress)
{
    const std::string path = dataDir("persons_" + std::to_string(ReadRows), ReadRows) + "/namen.db";
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (progress)
        sqlite3_progress_handler(db, 10000, [](void *) { return engine::keepWaiting() ? 0 : 1; }, nullptr);
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM namen", -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
}

void BM_PlainRead(benchmark::State &state)
{
    plainRead(state, false);
}

void BM_PlainReadWithProgress(benchmark::State &state)
{
    plainRead(state, true);
}

// A query's whole result read through the data set, as the grid's Ctrl+End reads it.
void queryRead(benchmark::State &state, bool handler)
{
    SetWaitHandler(handler ? waits : nullptr);
    TQuery query;
    query.SetDatabaseName(QString::fromStdString(dataDir("persons_" + std::to_string(ReadRows), ReadRows)));
    query.SetSQL({QStringLiteral("SELECT * FROM namen.db")});
    for (auto _ : state) {
        query.Close();
        query.Open();
        query.Last();
    }
    SetWaitHandler(waits);
}

void BM_QueryReadWithWaits(benchmark::State &state)
{
    queryRead(state, true);
}

void BM_QueryReadWithoutWaits(benchmark::State &state)
{
    queryRead(state, false);
}

void posts(benchmark::State &state, bool handler)
{
    SetWaitHandler(handler ? waits : nullptr);
    TTable table;
    table.SetDatabaseName(QString::fromStdString(dataDir("waits", 1000)));
    table.SetTableName(QStringLiteral("namen.db"));
    table.Open();
    int i = 0;
    for (auto _ : state) {
        table.Edit();
        table.Fields(3)->SetAsString(QString::number(++i % 100));
        table.Post();
    }
    SetWaitHandler(waits);
}

void BM_PostWithWaits(benchmark::State &state)
{
    posts(state, true);
}

void BM_PostWithoutWaits(benchmark::State &state)
{
    posts(state, false);
}

// The same work with every engine call on the engine's thread, and on the calling thread.
template <class Work>
void onEngineThread(benchmark::State &state, bool thread, Work work)
{
    RunEngineCallsHere(!thread);
    work(state);
    RunEngineCallsHere(false);
}

void readAll(benchmark::State &state)
{
    TQuery query;
    query.SetDatabaseName(QString::fromStdString(dataDir("persons_" + std::to_string(ReadRows), ReadRows)));
    query.SetSQL({QStringLiteral("SELECT * FROM namen.db")});
    for (auto _ : state) {
        query.Close();
        query.Open();
        for (; !query.Eof(); query.Next())
            benchmark::DoNotOptimize(query.Fields(1)->AsString());
    }
}

void jumps(benchmark::State &state)
{
    TTable table;
    table.SetDatabaseName(QString::fromStdString(dataDir("persons_" + std::to_string(ReadRows), ReadRows)));
    table.SetTableName(QStringLiteral("namen.db"));
    table.Open();
    table.SetRecNo(ReadRows);
    std::uint64_t next = 42;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            next = next * 6364136223846793005ULL + 1442695040888963407ULL;
            table.SetRecNo(std::int64_t((next >> 33) % std::uint64_t(ReadRows)) + 1);
            benchmark::DoNotOptimize(table.Fields(1)->AsString());
        }
    }
}

void openFirst(benchmark::State &state)
{
    const QString dir = QString::fromStdString(dataDir("persons_" + std::to_string(ReadRows), ReadRows));
    for (auto _ : state) {
        TTable table;
        table.SetDatabaseName(dir);
        table.SetTableName(QStringLiteral("namen.db"));
        table.Open();
        benchmark::DoNotOptimize(table.Fields(1)->AsString());
    }
}

void BM_ReadOnEngineThread(benchmark::State &state) { onEngineThread(state, true, readAll); }
void BM_ReadHere(benchmark::State &state) { onEngineThread(state, false, readAll); }
void BM_PostOnEngineThread(benchmark::State &state) { onEngineThread(state, true, [](auto &s) { posts(s, true); }); }
void BM_PostHere(benchmark::State &state) { onEngineThread(state, false, [](auto &s) { posts(s, true); }); }
void BM_JumpsOnEngineThread(benchmark::State &state) { onEngineThread(state, true, jumps); }
void BM_JumpsHere(benchmark::State &state) { onEngineThread(state, false, jumps); }
void BM_OpenFirstOnEngineThread(benchmark::State &state) { onEngineThread(state, true, openFirst); }
void BM_OpenFirstHere(benchmark::State &state) { onEngineThread(state, false, openFirst); }

// An engine call that does nothing: what handing a call to the engine's thread and back costs.
void emptyCalls(benchmark::State &state)
{
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(engineCall([i] { return i; }));
}
void BM_EmptyOnEngineThread(benchmark::State &state) { onEngineThread(state, true, emptyCalls); }
void BM_EmptyHere(benchmark::State &state) { onEngineThread(state, false, emptyCalls); }
BENCHMARK(BM_EmptyOnEngineThread)->Unit(benchmark::kMicrosecond)->Iterations(100)->Repetitions(3);
BENCHMARK(BM_EmptyHere)->Unit(benchmark::kMicrosecond)->Iterations(100)->Repetitions(3);

bool printWaitCases()
{
    bool met = true;
    std::printf("\n%-52s %9s %9s %10s  %s\n", "long call", "gap ms", "total ms", "Escape ms", "outcome");
    for (const Case &c : cases()) {
        const WaitFigures &f = c.figures;
        const bool gapMet = f.gapMs <= GapGoalMs;
        const bool escapeMet = f.escapeMs < 0 || f.escapeMs <= EscapeGoalMs;
        met = met && gapMet && escapeMet;
        const QString outcome = f.stopped ? QStringLiteral("stopped") : f.message.isEmpty() ? QStringLiteral("done") : f.message.left(60);
        std::printf("%-52s %9lld %9lld %10s  %s%s\n", c.name.c_str(), static_cast<long long>(f.gapMs),
                    static_cast<long long>(f.totalMs),
                    f.escapeMs < 0 ? "-" : std::to_string(f.escapeMs).c_str(), outcome.toUtf8().constData(),
                    gapMet && escapeMet ? "" : "  MISSED");
    }
    std::printf("goals: gap at most %lld ms, Escape to control back at most %lld ms\n",
                static_cast<long long>(GapGoalMs), static_cast<long long>(EscapeGoalMs));
    return met;
}

} // namespace

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_PlainReadWithProgress)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_QueryReadWithWaits)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_QueryReadWithoutWaits)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_PostWithWaits)->Unit(benchmark::kMicrosecond)->Iterations(1000)->Repetitions(5);
BENCHMARK(BM_PostWithoutWaits)->Unit(benchmark::kMicrosecond)->Iterations(1000)->Repetitions(5);
BENCHMARK(BM_ReadOnEngineThread)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);
BENCHMARK(BM_ReadHere)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);
BENCHMARK(BM_PostOnEngineThread)->Unit(benchmark::kMicrosecond)->Iterations(1000)->Repetitions(5);
BENCHMARK(BM_PostHere)->Unit(benchmark::kMicrosecond)->Iterations(1000)->Repetitions(5);
BENCHMARK(BM_JumpsOnEngineThread)->Unit(benchmark::kMicrosecond)->Iterations(20)->Repetitions(5);
BENCHMARK(BM_JumpsHere)->Unit(benchmark::kMicrosecond)->Iterations(20)->Repetitions(5);
BENCHMARK(BM_OpenFirstOnEngineThread)->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(5);
BENCHMARK(BM_OpenFirstHere)->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(5);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    TApplication application;
    WaitIndicator indicator;
    waits = &indicator;
    SetWaitHandler(waits);
    bool filtered = false;
    for (int i = 1; i < argc; ++i)
        filtered = filtered || std::string(argv[i]).rfind("--benchmark_filter", 0) == 0;
    benchmark::Initialize(&argc, argv);

    const benchserver::Running server;
    if (!server.started())
        return 2;
    {
        fs::create_directories(serverTableDir());
        const std::string map = benchserver::directory() + "/waits.ini";
        FILE *file = std::fopen(map.c_str(), "w");
        std::fputs(("[" + serverTableDir() + "]\nserver = " + benchserver::connection() + "\nschema = waits\n").c_str(), file);
        std::fclose(file);
        setenv("DATBROWSER_DATABASES", map.c_str(), 1);
        PGconn *conn = PQconnectdb(benchserver::connection().c_str());
        execOnServer(conn, "DROP SCHEMA IF EXISTS waits CASCADE; CREATE SCHEMA waits;"
                           "CREATE TABLE waits.namen (\"Nr\" integer PRIMARY KEY, \"Vorname\" varchar(20),"
                           " \"Famname\" varchar(25), \"Alter\" smallint, \"Eigenschaften\" text);"
                           "INSERT INTO waits.namen SELECT i, 'V' || i, 'F' || i, i % 100, NULL"
                           " FROM generate_series(1, 1000) i");
        PQfinish(conn);
    }
    if (!QTest::qWaitForWindowExposed(window()))
        return 2;

    RatioReporter reporter({
        // The best of five runs on each side, so that a moment's load on the other core does not
        // count against either.
        {"BM_PlainReadWithProgress/iterations:3/repeats:5", "BM_PlainRead/iterations:3/repeats:5", 1.05},
        {"BM_QueryReadWithWaits/iterations:3/repeats:5", "BM_QueryReadWithoutWaits/iterations:3/repeats:5", 1.05},
        {"BM_PostWithWaits/iterations:1000/repeats:5", "BM_PostWithoutWaits/iterations:1000/repeats:5", 1.05},
        // What the engine's thread costs where nothing waits: the same work with the calls made here.
        {"BM_ReadOnEngineThread/iterations:2/repeats:5", "BM_ReadHere/iterations:2/repeats:5", 1.05},
        {"BM_PostOnEngineThread/iterations:1000/repeats:5", "BM_PostHere/iterations:1000/repeats:5", 1.05},
        {"BM_JumpsOnEngineThread/iterations:20/repeats:5", "BM_JumpsHere/iterations:20/repeats:5", 1.05},
        {"BM_OpenFirstOnEngineThread/iterations:200/repeats:5", "BM_OpenFirstHere/iterations:200/repeats:5", 1.05},
        // The floor of the figures above: a thousand calls that do nothing (reported only).
        {"BM_EmptyOnEngineThread/iterations:100/repeats:3", "BM_EmptyHere/iterations:100/repeats:3", 0},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool met = reporter.PrintRatios();
    // With a filter, only the benchmarks that it names run.
    if (!filtered) {
        runWaitCases();
        met = printWaitCases() && met;
    }
    return met ? 0 : 1;
}
