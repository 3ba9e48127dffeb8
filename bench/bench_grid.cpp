// The query window's grid over SELECT * of a million-row table file: the time until its first
// rows are painted, and the time that Ctrl+End takes to show the last row, each against plain
// SQLite reading the same rows; a query grid over ten million rows (BENCH_MAX_ROWS lowers it), in
// a process of its own: Ctrl+End right after the first rows against plain SQLite's count and a
// keyed read of the last hundred rows, the longest stand-still of the window meanwhile, and the
// process's peak memory, its memory once the result is read and once the query is closed; and a
// table grid over the same table opened and taken to its end; and all million rows copied as text
// against plain SQLite building the same text. Runs under Qt's offscreen platform.
#include "ChildProcess.h"
#include "RatioReporter.h"
#include "SampleTables.h"
#include "TApplication.h"
#include "TDBGrid.h"
#include "TQuery.h"
#include "TTable.h"
#include "Waits.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "TickGaps.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <malloc.h>

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t Rows = 1000000;

std::string tableDir(std::int64_t rows = Rows)
{
    const char *root = std::getenv("BENCH_DATA_DIR");
    const fs::path dir = fs::path(root ? root : "/tmp/datbrowser-bench") / ("persons_" + std::to_string(rows));
    if (!fs::exists(dir / "namen.db")) {
        fs::create_directories(dir);
        sampletables::makeLargePersons(dir.string(), rows);
    }
    return dir.string();
}

std::int64_t largeTableRows()
{
    const char *limit = std::getenv("BENCH_MAX_ROWS");
    return std::min<std::int64_t>(limit ? std::atoll(limit) : 10000000, 10000000);
}

// The query window's grid over SELECT * of the table in dir, shown.
struct Window
{
    explicit Window(const std::string &dir = tableDir())
    {
        query.SetDatabaseName(QString::fromStdString(dir));
        query.SetSQL({QStringLiteral("SELECT * FROM namen.db")});
        source.SetDataSet(&query);
        grid.SetDataSource(&source);
        grid.resize(769, 401);
        grid.show();
    }
    TQuery query;
    TDataSource source;
    TDBGrid grid{nullptr};
};

void BM_GridFirstRows(benchmark::State &state)
{
    Window window;
    for (auto _ : state) {
        window.query.Close();
        window.query.Open();
        // The view fetches as many rows as fill it, then paints them.
        QCoreApplication::processEvents();
        window.grid.repaint();
    }
    state.counters["rows shown"] = double(window.grid.RowCount());
}

// Plain SQLite reading up to limit rows of the table, every column as text.
void plainRead(const std::string &path, std::int64_t limit)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM namen", -1, &stmt, nullptr);
    for (std::int64_t i = 0; i < limit && sqlite3_step(stmt) == SQLITE_ROW; ++i) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

void BM_PlainFirstRows(benchmark::State &state)
{
    const std::string path = tableDir() + "/namen.db";
    for (auto _ : state)
        plainRead(path, 25);
}

void BM_GridToLastRow(benchmark::State &state)
{
    Window window;
    for (auto _ : state) {
        state.PauseTiming();
        window.query.Close();
        window.query.Open();
        window.grid.repaint();
        state.ResumeTiming();
        QTest::keyClick(&window.grid, Qt::Key_End, Qt::ControlModifier);
        // Where the result is read on first, the last row shows once that is done.
        while (window.grid.CurrentRow() + 1 < Rows)
            QCoreApplication::processEvents();
        window.grid.repaint();
    }
    state.counters["last row"] = double(window.grid.CurrentRow() + 1);
}

void BM_PlainAllRows(benchmark::State &state)
{
    const std::string path = tableDir() + "/namen.db";
    for (auto _ : state)
        plainRead(path, Rows);
}

// The record editor's kind of grid: a table, opened, painted, and taken to its last row.
void BM_TableGridOpenToEnd(benchmark::State &state)
{
    const std::string dir = tableDir(state.range(0));
    TTable table;
    table.SetDatabaseName(QString::fromStdString(dir));
    table.SetTableName(QStringLiteral("namen.db"));
    TDataSource source;
    source.SetDataSet(&table);
    TDBGrid grid(nullptr);
    grid.SetDataSource(&source);
    grid.resize(753, 120);
    grid.show();
    for (auto _ : state) {
        table.Close();
        table.Open();
        grid.repaint();
        QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
        grid.repaint();
    }
    state.counters["last row"] = double(grid.CurrentRow() + 1);
}

// A field of /proc/self/status in KiB ("VmHWM", "RssAnon").
long statusKiB(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::atol(line.c_str() + field.size() + 1);
    }
    return -1;
}

struct LargeGrid
{
    double toLastMs = -1;      // Ctrl+End right after the first rows, until the last row is current and painted
    double longestStillMs = -1; // the longest the window stood still meanwhile
    long startKiB = -1;         // anonymous memory before the query opened
    long peakKiB = -1;          // the process's peak, once the result is read to its end
    long readKiB = -1;          // anonymous memory then
    long closedKiB = -1;        // and once the query is closed and the engine has rested, its grid still there
};
LargeGrid g_largeGrid;

// One query window's grid over SELECT * of the large table, in a process of its own (this program
// run anew), so that its memory figures are its own.
LargeGrid largeGridOnce(const std::string &dir, std::int64_t rows)
{
    return inFreshProcess<LargeGrid>({"large-grid", dir, std::to_string(rows)});
}

LargeGrid largeGridRun(const std::string &dir, std::int64_t rows)
{
    LargeGrid run;
    {
        run.startKiB = statusKiB("RssAnon");
        Window window(dir);
        TQuery &query = window.query;
        TDBGrid &grid = window.grid;
        query.Open();
        QCoreApplication::processEvents();
        grid.repaint();
        const TickGaps still;
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
        while (grid.CurrentRow() + 1 < rows)
            QCoreApplication::processEvents();
        grid.repaint();
        run.toLastMs = double(clock.nsecsElapsed()) / 1e6;
        run.longestStillMs = double(still.longest());
        while (query.Reading())
            QCoreApplication::processEvents();
        run.peakKiB = statusKiB("VmHWM");
        run.readKiB = statusKiB("RssAnon");
        // The window stays, as the query window does once its query is closed.
        query.Close();
        QCoreApplication::processEvents();
        // The result is let go of on the engine's thread, after the close has returned, and its
        // memory given back once the engine has rested a second.
        AwaitEngineAtRest();
        QThread::msleep(1200);
        malloc_trim(0);
        run.closedKiB = statusKiB("RssAnon");
    }
    return run;
}

// Times each iteration by one run in a process of its own, its time in ms, and keeps the figures
// of the fastest run in best.
template <class Figures, class Run>
void timeRuns(benchmark::State &state, Figures &best, double Figures::*ms, Run once)
{
    for (auto _ : state) {
        const Figures run = once();
        if (run.*ms < 0) {
            state.SkipWithError("the grid's process failed");
            return;
        }
        state.SetIterationTime(run.*ms / 1e3);
        if (best.*ms < 0 || run.*ms < best.*ms)
            best = run;
    }
}

void BM_QueryGridToLastRow(benchmark::State &state)
{
    const std::string dir = tableDir(state.range(0));
    timeRuns(state, g_largeGrid, &LargeGrid::toLastMs, [&] { return largeGridOnce(dir, state.range(0)); });
}

// Plain SQLite: the count of the table's rows and its last hundred rows read by their key.
void BM_PlainCountAndLastRows(benchmark::State &state)
{
    const std::string path = tableDir(state.range(0)) + "/namen.db";
    for (auto _ : state) {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM namen", -1, &stmt, nullptr);
        sqlite3_step(stmt);
        benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 0));
        sqlite3_finalize(stmt);
        sqlite3_prepare_v2(db, "SELECT * FROM namen ORDER BY rowid DESC LIMIT 100", -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
}

// Ctrl+A and Ctrl+C on the grid of the million-row result, read to its end, in a process of its
// own: the time, the text copied, and how far the process's memory grew past what it held before
// (the text, and no second copy of the rows).
struct Copied
{
    double ms = -1;
    long textKiB = -1;
    long grownKiB = -1;
    double eventsAgainMs = -1; // from the end of the copy until a timer set then fires and the grid is painted
};
Copied g_copied;

Copied copyAllOnce()
{
    return inFreshProcess<Copied>({"copy-all"});
}

Copied copyAllRun()
{
    Copied run;
    Window window;
    window.query.Open();
    while (window.query.Reading())
        QCoreApplication::processEvents();
    window.grid.setFocus();
    QTest::keyClick(&window.grid, Qt::Key_A, Qt::ControlModifier);
    malloc_trim(0);
    // The peak from here on: writing 5 sets it to the memory in use now.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKiB("VmRSS");
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(&window.grid, Qt::Key_C, Qt::ControlModifier);
    run.ms = double(clock.nsecsElapsed()) / 1e6;
    run.grownKiB = statusKiB("VmHWM") - before;
    QElapsedTimer after;
    after.start();
    bool fired = false;
    QTimer::singleShot(0, &window.grid, [&] { fired = true; });
    while (!fired)
        QCoreApplication::processEvents();
    window.grid.repaint();
    run.eventsAgainMs = double(after.nsecsElapsed()) / 1e6;
    run.textKiB = long(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")).size() / 1024);
    return run;
}

void BM_GridCopyAll(benchmark::State &state)
{
    tableDir();
    timeRuns(state, g_copied, &Copied::ms, copyAllOnce);
}

// Plain SQLite: the same rows as tab-separated text with the titles, built in one string.
void BM_PlainCopyAll(benchmark::State &state)
{
    const std::string path = tableDir() + "/namen.db";
    for (auto _ : state) {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM namen", -1, &stmt, nullptr);
        std::string text;
        const int columns = sqlite3_column_count(stmt);
        for (int c = 0; c < columns; ++c)
            text.append(c ? "\t" : "").append(sqlite3_column_name(stmt, c));
        text += '\n';
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                const char *value = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                text.append(c ? "\t" : "").append(value ? value : "");
            }
            text += '\n';
        }
        benchmark::DoNotOptimize(text.data());
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
}

} // namespace

BENCHMARK(BM_GridFirstRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFirstRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridToLastRow)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainAllRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GridCopyAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainCopyAll)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    TApplication application;
    // A measurement in a process of its own (inFreshProcess).
    if (argc >= 3 && std::string(argv[1]) == "--child") {
        const std::string kind = argv[2];
        if (kind == "large-grid" && argc >= 5)
            return sendToParent(largeGridRun(argv[3], std::atoll(argv[4])));
        if (kind == "copy-all")
            return sendToParent(copyAllRun());
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("BM_TableGridOpenToEnd", BM_TableGridOpenToEnd)
        ->Arg(largeTableRows())
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    const std::string large = std::to_string(largeTableRows());
    benchmark::RegisterBenchmark("BM_QueryGridToLastRow", BM_QueryGridToLastRow)
        ->Arg(largeTableRows())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("BM_PlainCountAndLastRows", BM_PlainCountAndLastRows)
        ->Arg(largeTableRows())
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    RatioReporter reporter({{"BM_GridFirstRows", "BM_PlainFirstRows", 0},
                            {"BM_GridToLastRow/iterations:3", "BM_PlainAllRows/iterations:3", 0.4},
                            {"BM_QueryGridToLastRow/" + large + "/iterations:3/manual_time",
                             "BM_PlainCountAndLastRows/" + large + "/iterations:3", 1.5},
                            {"BM_GridCopyAll/iterations:3/manual_time", "BM_PlainCopyAll/iterations:3", 0}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    std::printf("\nfirst rows painted: %.1f ms; Ctrl+End to the last of %lld rows: %.0f ms\n",
                reporter.best("BM_GridFirstRows") / 1e6, static_cast<long long>(Rows),
                reporter.best("BM_GridToLastRow/iterations:3") / 1e6);
    std::printf("table grid over %lld rows opened and taken to its end: %.0f ms\n",
                static_cast<long long>(largeTableRows()),
                reporter.best("BM_TableGridOpenToEnd/" + std::to_string(largeTableRows()) + "/iterations:3") / 1e6);
    std::printf("query grid over %s rows: Ctrl+End right after the first rows %.0f ms (goal: at most 300), the window "
                "still for at most %.0f ms (goal: at most 100)\n",
                large.c_str(), g_largeGrid.toLastMs, g_largeGrid.longestStillMs);
    // The same window over ten thousand rows: the memory that is the window's own, beside the result
    // store's budget of 64 MiB.
    const LargeGrid small = largeGridOnce(tableDir(10000), 10000);
    std::printf("its memory: %ld KiB anonymous before, peak %ld KiB (goal: at most %ld, the store's 65536 and 1.2 "
                "times the peak of %ld KiB over 10000 rows), %ld KiB anonymous once read, %ld KiB once closed\n",
                g_largeGrid.startKiB, g_largeGrid.peakKiB, 65536 + small.peakKiB * 12 / 10, small.peakKiB,
                g_largeGrid.readKiB, g_largeGrid.closedKiB);
    std::printf("Ctrl+A, Ctrl+C over %lld rows: %.0f ms, %ld KiB of text, the process grew by %ld KiB meanwhile; "
                "events again %.1f ms after the copy (goal: at most 100)\n",
                static_cast<long long>(Rows), g_copied.ms, g_copied.textKiB, g_copied.grownKiB, g_copied.eventsAgainMs);
    return 0;
}
