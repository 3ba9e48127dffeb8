// datbrowser's start-up on a persons table of a thousand rows and of ten million (BENCH_MAX_ROWS
// lowers it), as a table file and on a server (ten thousand rows against ten million, in the
// benchmarks' own PostgreSQL server): the time from the start to the main window shown with its
// first record, and the peak memory then, each in a child process that starts the program's
// three windows as main() does under Qt's offscreen platform. The figure is the large table
// against the small one: a start-up that does not grow with the table comes out near 1.
// A second kind of start lets the program settle for five seconds after its first record: the
// CPU it spends after the first paint, its peak memory then, and Last pressed right after the
// first paint against Last pressed once settled, so that nothing left running behind the user's
// back grows with the table.
#include "BenchServer.h"
#include "ChildProcess.h"
#include "Dat_u2.h"
#include "Dat_u3.h"
#include "Dat_u4.h"
#include "RatioReporter.h"
#include "SampleTables.h"
#include "TApplication.h"

#include <QApplication>
#include "TDBEdit.h"
#include "TTable.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::int64_t largeRows()
{
    const char *limit = std::getenv("BENCH_MAX_ROWS");
    return std::min<std::int64_t>(limit ? std::atoll(limit) : 10000000, 10000000);
}

// A drive C: with the persons table of this many rows and the words table, made on first use.
std::string driveRoot(std::int64_t rows)
{
    const char *data = std::getenv("BENCH_DATA_DIR");
    const fs::path root = fs::path(data ? data : "/tmp/datbrowser-bench") / ("launch_" + std::to_string(rows));
    const fs::path persons = root / "quenbrix" / "kelmor" / "database" / "namen.db";
    const fs::path words = root / "quenbrix" / "kelmor" / "tarvelon" / "WOERTER.DB";
    if (!fs::exists(persons)) {
        fs::create_directories(persons.parent_path());
        // The other benchmarks' table of this size serves, where it is there.
        std::error_code error;
        fs::create_hard_link(root.parent_path() / ("persons_" + std::to_string(rows)) / "namen.db", persons, error);
    }
    if (!fs::exists(persons)) {
        std::fprintf(stderr, "making %s with %lld rows...\n", persons.c_str(), static_cast<long long>(rows));
        sampletables::makeLargePersons(persons.parent_path().string(), rows);
    }
    if (!fs::exists(words)) {
        fs::create_directories(words.parent_path());
        sampletables::makeWords(words.parent_path().string());
    }
    return root.string();
}

// A drive C: whose persons directory is mapped to the server's table of this many rows (the
// words stay a table file); returns the drive's root, the map named by DATBROWSER_DATABASES.
std::string serverRoot(std::int64_t rows)
{
    benchserver::ensurePersons(rows);
    const fs::path root = fs::path(benchserver::directory()) / ("launch_" + std::to_string(rows));
    const fs::path persons = root / "quenbrix" / "kelmor" / "database";
    const fs::path words = root / "quenbrix" / "kelmor" / "tarvelon" / "WOERTER.DB";
    fs::create_directories(persons);
    if (!fs::exists(words)) {
        fs::create_directories(words.parent_path());
        sampletables::makeWords(words.parent_path().string());
    }
    FILE *map = std::fopen((root / "databases.ini").c_str(), "w");
    std::fprintf(map, "[%s]\nserver = %s\nschema = %s\n", persons.c_str(), benchserver::connection().c_str(),
                 benchserver::schemaOf(rows).c_str());
    std::fclose(map);
    return root.string();
}

struct Launch
{
    double seconds = -1;
    long peakKiB = -1;
    double cpuAfterPaint = -1; // seconds of CPU from the first paint to five seconds after start
    double lastEarly = -1;     // seconds that Last takes right after the first paint
    double lastSettled = -1;   // and five seconds after start
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// How long Last takes on the record editor's table, until its record is on screen.
double timedLast(TTable *table)
{
    const auto start = std::chrono::steady_clock::now();
    table->Last();
    Form2->repaint();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

enum class After { Nothing, Settle, PressLast };

// One start in a child process: the three windows created in order, the main window shown, and
// events processed until its first record is on screen.
Launch launchOnce(const std::string &root, After after = After::Nothing)
{
    rusage usage{};
    Launch launch = inChildProcess<Launch>([&] {
        setenv("DATBROWSER_DRIVE_C", root.c_str(), 1);
        const std::string map = root + "/databases.ini";
        if (fs::exists(map))
            setenv("DATBROWSER_DATABASES", map.c_str(), 1);
        else {
            // An empty map of its own: the user's is not read, and the map must be a file.
            const std::string none = root + "/no-databases.ini";
            std::fclose(std::fopen(none.c_str(), "a"));
            setenv("DATBROWSER_DATABASES", none.c_str(), 1);
        }
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const auto start = std::chrono::steady_clock::now();
        int argc = 1;
        char name[] = "datbrowser";
        char *argv[] = {name, nullptr};
        QApplication qt(argc, argv);
        TApplication application;
        // A box would wait for a person who is not there: its text goes to the error output and
        // the run counts as failed.
        application.SetMessageBoxHook([](const TMessageBoxRequest &request) -> int {
            std::fprintf(stderr, "bench_launch: a box: %s\n", request.Text.toLocal8Bit().constData());
            _exit(3);
        });
        Application->CreateForm(Form2);
        Application->CreateForm(Form3);
        Application->CreateForm(Form4);
        Form2->Show();
        auto *vorname = Form2->findChild<TDBEdit *>(QStringLiteral("EditVorname"));
        while (!(Form2->isVisible() && vorname && !vorname->text().isEmpty()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        Form2->grab();
        Launch run;
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        auto *table = Form2->findChild<TTable *>(QStringLiteral("Table1"));
        // The event loop as the program runs it, idle where nothing is to do.
        const auto settle = [&] {
            const auto left = std::chrono::seconds(5) - (std::chrono::steady_clock::now() - start);
            QEventLoop loop;
            QTimer::singleShot(std::max<int>(0, int(std::chrono::duration_cast<std::chrono::milliseconds>(left).count())),
                               &loop, &QEventLoop::quit);
            loop.exec();
        };
        if (after == After::Settle) {
            const double cpu = cpuSeconds();
            settle();
            run.cpuAfterPaint = cpuSeconds() - cpu;
        } else if (after == After::PressLast) {
            run.lastEarly = timedLast(table);
            table->First();
            settle();
            run.lastSettled = timedLast(table);
        }
        return run;
    }, &usage);
    if (launch.seconds >= 0)
        launch.peakKiB = usage.ru_maxrss;
    return launch;
}

// Peak memory of each launch, by its name's table: files (0) or server (1), small (0) or large (1).
long g_peakKiB[2][2] = {{-1, -1}, {-1, -1}};

void launch(benchmark::State &state, const std::string &root, long &peakKiB)
{
    long peak = -1;
    for (auto _ : state) {
        const Launch launch = launchOnce(root);
        if (launch.seconds < 0) {
            state.SkipWithError("the program did not start");
            return;
        }
        state.SetIterationTime(launch.seconds);
        peak = std::max(peak, launch.peakKiB);
    }
    peakKiB = peak;
}

void BM_Launch(benchmark::State &state)
{
    const std::int64_t rows = state.range(0);
    launch(state, driveRoot(rows), g_peakKiB[0][rows == 1000 ? 0 : 1]);
}

void BM_LaunchServer(benchmark::State &state)
{
    const std::int64_t rows = state.range(0);
    launch(state, serverRoot(rows), g_peakKiB[1][rows == 10000 ? 0 : 1]);
}

// Settled starts, by their name's table as above: the best of each figure.
struct Settled
{
    long peakKiB = -1;
    double cpu = -1;
    double lastEarly = -1;
    double lastSettled = -1;
};
Settled g_settled[2][2];

void settle(benchmark::State &state, const std::string &root, Settled &settled)
{
    for (auto _ : state) {
        const Launch quiet = launchOnce(root, After::Settle);
        const Launch pressed = launchOnce(root, After::PressLast);
        if (quiet.cpuAfterPaint < 0 || pressed.lastEarly < 0) {
            state.SkipWithError("the program did not start");
            return;
        }
        state.SetIterationTime(quiet.cpuAfterPaint);
        const auto least = [](double &best, double now) { best = best < 0 ? now : std::min(best, now); };
        settled.peakKiB = settled.peakKiB < 0 ? quiet.peakKiB : std::min(settled.peakKiB, quiet.peakKiB);
        least(settled.cpu, quiet.cpuAfterPaint);
        least(settled.lastEarly, pressed.lastEarly);
        least(settled.lastSettled, pressed.lastSettled);
    }
}

void BM_Settle(benchmark::State &state)
{
    const std::int64_t rows = state.range(0);
    settle(state, driveRoot(rows), g_settled[0][rows == 1000 ? 0 : 1]);
}

void BM_SettleServer(benchmark::State &state)
{
    const std::int64_t rows = state.range(0);
    settle(state, serverRoot(rows), g_settled[1][rows == 10000 ? 0 : 1]);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    const std::int64_t large = largeRows();
    driveRoot(1000);
    driveRoot(large);
    const benchserver::Running server;
    if (!server.started())
        return 2;
    serverRoot(10000);
    serverRoot(large);
    for (std::int64_t rows : {std::int64_t(1000), large})
        benchmark::RegisterBenchmark("BM_Launch", BM_Launch)->Arg(rows)->UseManualTime()->Iterations(5)->Unit(
            benchmark::kMillisecond);
    for (std::int64_t rows : {std::int64_t(10000), large})
        benchmark::RegisterBenchmark("BM_LaunchServer", BM_LaunchServer)->Arg(rows)->UseManualTime()->Iterations(5)->Unit(
            benchmark::kMillisecond);
    for (std::int64_t rows : {std::int64_t(1000), large})
        benchmark::RegisterBenchmark("BM_Settle", BM_Settle)->Arg(rows)->UseManualTime()->Iterations(2)->Unit(
            benchmark::kMillisecond);
    for (std::int64_t rows : {std::int64_t(10000), large})
        benchmark::RegisterBenchmark("BM_SettleServer", BM_SettleServer)->Arg(rows)->UseManualTime()->Iterations(2)->Unit(
            benchmark::kMillisecond);
    auto run = [](const char *name, std::int64_t rows) {
        return std::string(name) + "/" + std::to_string(rows) + "/iterations:5/manual_time";
    };
    RatioReporter reporter({{run("BM_Launch", large), run("BM_Launch", 1000), 1.2},
                            {run("BM_LaunchServer", large), run("BM_LaunchServer", 10000), 1.2}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool met = reporter.PrintRatios();
    const char *kinds[] = {"table files", "server"};
    const std::int64_t small[] = {1000, 10000};
    for (int kind = 0; kind < 2; ++kind) {
        const long *peak = g_peakKiB[kind];
        const double memory = peak[0] > 0 && peak[1] > 0 ? double(peak[1]) / double(peak[0]) : -1;
        std::printf("\npeak memory at the first record, %s: %lld rows %ld KiB, %lld rows %ld KiB; ratio %.2f (goal: at "
                    "most 1.2)\n",
                    kinds[kind], static_cast<long long>(small[kind]), peak[0], static_cast<long long>(large), peak[1],
                    memory);
        met = met && memory > 0 && memory <= 1.2;
    }
    for (int kind = 0; kind < 2; ++kind) {
        const Settled *of = g_settled[kind];
        if (of[0].peakKiB < 0 || of[1].peakKiB < 0)
            continue;
        const double memory = double(of[1].peakKiB) / double(of[0].peakKiB);
        const double cpu = of[1].cpu / std::max(of[0].cpu, 0.001);
        const double last = of[1].lastEarly / std::max(of[1].lastSettled, 0.0001);
        std::printf("\nsettled five seconds, %s: peak memory %ld KiB against %ld KiB, ratio %.2f (goal: at most 1.2); "
                    "CPU after the first paint %.0f ms against %.0f ms, ratio %.2f (goal: at most 1.2); Last at %lld rows "
                    "in the first second %.1f ms, settled %.1f ms, ratio %.2f (goal: at most 1.5)\n",
                    kinds[kind], of[1].peakKiB, of[0].peakKiB, memory, of[1].cpu * 1e3, of[0].cpu * 1e3, cpu,
                    static_cast<long long>(large), of[1].lastEarly * 1e3, of[1].lastSettled * 1e3, last);
        met = met && memory <= 1.2 && cpu <= 1.2 && last <= 1.5;
    }
    return met ? 0 : 1;
}
