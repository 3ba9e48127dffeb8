// The data components against plain SQLite calls on the same files in the same run: opening a
// table, moving to its end and back, jumps to record numbers (on rowids without and with gaps and
// on a text primary key), the first jump's count, reading a query's result, posts, and the memory
// of a walk through a whole table, at 10 thousand, 1 million and 10 million rows.
//
// The tables are made once in $BENCH_DATA_DIR (default /tmp/datbrowser-bench); BENCH_MAX_ROWS
// limits the largest size (default 10000000). Exits 1 where a goal is missed.
#include "common/ResultStore.h"
#include "DataSets.h"
#include "RatioReporter.h"
#include "SampleTables.h"
#include "TQuery.h"
#include "TTable.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::vector<std::int64_t> &sizes()
{
    static const std::vector<std::int64_t> all = [] {
        const char *limit = std::getenv("BENCH_MAX_ROWS");
        const std::int64_t max = limit ? std::atoll(limit) : 10000000;
        std::vector<std::int64_t> chosen;
        for (std::int64_t rows : {10000LL, 1000000LL, 10000000LL}) {
            if (rows <= max)
                chosen.push_back(rows);
        }
        return chosen;
    }();
    return all;
}

std::string dataRoot()
{
    const char *dir = std::getenv("BENCH_DATA_DIR");
    return dir ? dir : "/tmp/datbrowser-bench";
}

using sampletables::LargeShape;

// The directory holding namen.db with this many persons, made on first use.
std::string tableDir(std::int64_t rows, LargeShape shape = LargeShape::Rowids)
{
    const char *prefix = shape == LargeShape::Rowids ? "persons_" : shape == LargeShape::RowidGaps ? "gaps_" : "keyed_";
    const fs::path dir = fs::path(dataRoot()) / (prefix + std::to_string(rows));
    if (!fs::exists(dir / "namen.db")) {
        fs::create_directories(dir);
        std::fprintf(stderr, "making %s with %lld rows...\n", dir.c_str(), static_cast<long long>(rows));
        sampletables::makeLargePersons(dir.string(), rows, shape);
    }
    return dir.string();
}

// A plain connection with one prepared statement, the baseline of every figure.
struct Plain
{
    explicit Plain(const std::string &dir, int flags = SQLITE_OPEN_READONLY)
    {
        sqlite3_open_v2((dir + "/namen.db").c_str(), &db, flags, nullptr);
    }
    ~Plain() { sqlite3_close_v2(db); }
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        return stmt;
    }
    sqlite3 *db = nullptr;
};

// Reads every column as text, as a grid would show it.
std::size_t readRow(sqlite3_stmt *stmt)
{
    std::size_t bytes = 0;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        sqlite3_column_text(stmt, i);
        bytes += std::size_t(sqlite3_column_bytes(stmt, i));
    }
    return bytes;
}



void BM_TableOpenFirst(benchmark::State &state)
{
    const std::string dir = tableDir(state.range(0));
    for (auto _ : state) {
        auto table = openTable(dir);
        benchmark::DoNotOptimize(readRow(*table));
    }
}

void BM_PlainOpenFirst(benchmark::State &state)
{
    const std::string dir = tableDir(state.range(0));
    for (auto _ : state) {
        Plain plain(dir, SQLITE_OPEN_READWRITE);
        sqlite3_stmt *stmt = plain.prepare("SELECT * FROM namen ORDER BY rowid LIMIT 1");
        sqlite3_step(stmt);
        benchmark::DoNotOptimize(readRow(stmt));
        sqlite3_finalize(stmt);
    }
}

void BM_TableLastPrior100(benchmark::State &state)
{
    auto table = openTable(tableDir(state.range(0)));
    for (auto _ : state) {
        table->Last();
        for (int i = 0; i < 100; ++i) {
            table->Prior();
            benchmark::DoNotOptimize(readRow(*table));
        }
    }
}

void BM_PlainLastPrior100(benchmark::State &state)
{
    Plain plain(tableDir(state.range(0)));
    sqlite3_stmt *last = plain.prepare("SELECT rowid, * FROM namen ORDER BY rowid DESC LIMIT 1");
    sqlite3_stmt *prior = plain.prepare("SELECT rowid, * FROM namen WHERE rowid < ?1 ORDER BY rowid DESC LIMIT 1");
    for (auto _ : state) {
        sqlite3_step(last);
        sqlite3_int64 rowid = sqlite3_column_int64(last, 0);
        readRow(last);
        sqlite3_reset(last);
        for (int i = 0; i < 100; ++i) {
            sqlite3_bind_int64(prior, 1, rowid);
            sqlite3_step(prior);
            rowid = sqlite3_column_int64(prior, 0);
            benchmark::DoNotOptimize(readRow(prior));
            sqlite3_reset(prior);
        }
    }
    sqlite3_finalize(last);
    sqlite3_finalize(prior);
}

// Random jumps once the table's keys have been walked (the first jump's walk is measured on its
// own below).
void BM_TableJumps100(benchmark::State &state)
{
    const std::int64_t rows = state.range(0);
    auto table = openTable(tableDir(rows, LargeShape(state.range(1))));
    table->SetRecNo(rows);
    std::mt19937_64 random(42);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            table->SetRecNo(std::int64_t(random() % std::uint64_t(rows)) + 1);
            benchmark::DoNotOptimize(readRow(*table));
        }
    }
}

// Plain SQLite has no record numbers: its jump is a seek to a random key, the nearest a program
// gets without counting.
void BM_PlainJumps100(benchmark::State &state)
{
    const std::int64_t rows = state.range(0);
    const LargeShape shape = LargeShape(state.range(1));
    Plain plain(tableDir(rows, shape));
    sqlite3_stmt *seek = plain.prepare(shape == LargeShape::TextKey
                                           ? "SELECT * FROM namen WHERE Kennung >= ?1 ORDER BY Kennung LIMIT 1"
                                           : "SELECT rowid, * FROM namen WHERE rowid >= ?1 ORDER BY rowid LIMIT 1");
    const std::int64_t span = shape == LargeShape::RowidGaps ? rows + rows / 3 : rows;
    std::mt19937_64 random(42);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            if (shape == LargeShape::TextKey) {
                char key[9];
                std::snprintf(key, sizeof key, "%08x", unsigned(random()));
                sqlite3_bind_text(seek, 1, key, 8, SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int64(seek, 1, std::int64_t(random() % std::uint64_t(span)) + 1);
            }
            sqlite3_step(seek);
            benchmark::DoNotOptimize(readRow(seek));
            sqlite3_reset(seek);
        }
    }
    sqlite3_finalize(seek);
}

// A new table object's first jump, which walks the keys once, against a plain count of the rows.
void BM_TableFirstJump(benchmark::State &state)
{
    const std::int64_t rows = state.range(0);
    const std::string dir = tableDir(rows, LargeShape(state.range(1)));
    for (auto _ : state) {
        auto table = openTable(dir);
        table->SetRecNo(rows / 2);
        benchmark::DoNotOptimize(readRow(*table));
    }
}

void BM_PlainCount(benchmark::State &state)
{
    Plain plain(tableDir(state.range(0), LargeShape(state.range(1))));
    sqlite3_stmt *count = plain.prepare("SELECT count(*) FROM namen");
    for (auto _ : state) {
        sqlite3_step(count);
        benchmark::DoNotOptimize(sqlite3_column_int64(count, 0));
        sqlite3_reset(count);
    }
    sqlite3_finalize(count);
}

std::unique_ptr<TQuery> selectAll(const std::string &dir)
{
    auto query = std::make_unique<TQuery>();
    query->SetDatabaseName(QString::fromStdString(dir));
    query->SetSQL({QStringLiteral("SELECT * FROM namen.db")});
    return query;
}

void BM_QueryFirst100(benchmark::State &state)
{
    const std::string dir = tableDir(state.range(0));
    for (auto _ : state) {
        auto query = selectAll(dir);
        query->Open();
        for (int i = 0; i < 100; ++i, query->Next())
            benchmark::DoNotOptimize(readRow(*query));
    }
}

void BM_PlainFirst100(benchmark::State &state)
{
    const std::string dir = tableDir(state.range(0));
    for (auto _ : state) {
        Plain plain(dir);
        sqlite3_stmt *stmt = plain.prepare("SELECT * FROM namen");
        for (int i = 0; i < 100 && sqlite3_step(stmt) == SQLITE_ROW; ++i)
            benchmark::DoNotOptimize(readRow(stmt));
        sqlite3_finalize(stmt);
    }
}

void BM_QueryReadAll(benchmark::State &state)
{
    const std::string dir = tableDir(state.range(0));
    for (auto _ : state) {
        auto query = selectAll(dir);
        query->Open();
        for (; !query->Eof(); query->Next())
            benchmark::DoNotOptimize(readRow(*query));
    }
}

void BM_PlainReadAll(benchmark::State &state)
{
    const std::string dir = tableDir(state.range(0));
    for (auto _ : state) {
        Plain plain(dir);
        sqlite3_stmt *stmt = plain.prepare("SELECT * FROM namen");
        while (sqlite3_step(stmt) == SQLITE_ROW)
            benchmark::DoNotOptimize(readRow(stmt));
        sqlite3_finalize(stmt);
    }
}

// Posts go to a copy, so that the tables read by the other figures stay as made.
std::string postsDir()
{
    const fs::path dir = fs::path(dataRoot()) / "posts";
    fs::create_directories(dir);
    fs::copy_file(fs::path(tableDir(10000)) / "namen.db", dir / "namen.db", fs::copy_options::overwrite_existing);
    return dir.string();
}

void BM_TablePost(benchmark::State &state)
{
    auto table = openTable(postsDir());
    std::int64_t age = 20;
    for (auto _ : state) {
        table->Edit();
        table->FieldByName(QStringLiteral("Alter"))->SetAsInteger(age++ % 90);
        table->Post();
        table->Next();
        if (table->Eof())
            table->First();
    }
}

void BM_PlainUpdate(benchmark::State &state)
{
    Plain plain(postsDir(), SQLITE_OPEN_READWRITE);
    sqlite3_stmt *update = plain.prepare("UPDATE namen SET \"Alter\" = ?1 WHERE rowid = ?2");
    std::int64_t age = 20, rowid = 1;
    for (auto _ : state) {
        sqlite3_bind_int64(update, 1, age++ % 90);
        sqlite3_bind_int64(update, 2, rowid);
        sqlite3_step(update);
        sqlite3_reset(update);
        rowid = rowid % 10000 + 1;
    }
    sqlite3_finalize(update);
}

// The peak resident memory (KiB) of a child process that walks the whole table record by record.
long walkPeakKiB(std::int64_t rows)
{
    const std::string dir = tableDir(rows);
    const pid_t child = fork();
    if (child == 0) {
        auto table = openTable(dir);
        std::int64_t seen = 0;
        for (; !table->Eof(); table->Next())
            ++seen;
        _exit(seen == rows ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

// The peak resident memory (KiB) of a child process that reads a query's whole result into its
// store and goes back to its first record.
long queryPeakKiB(std::int64_t rows)
{
    const std::string dir = tableDir(rows);
    const pid_t child = fork();
    if (child == 0) {
        // Record by record, so that every row goes into the store (Last() alone reads only a
        // window at the end where the rows can be counted in a moment).
        auto query = selectAll(dir);
        query->Open();
        std::int64_t seen = 0;
        for (; !query->Eof(); query->Next())
            ++seen;
        query->First();
        _exit(seen == rows ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

void registerAll()
{
    for (std::int64_t rows : sizes()) {
        benchmark::RegisterBenchmark("BM_TableOpenFirst", BM_TableOpenFirst)->Arg(rows)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_PlainOpenFirst", BM_PlainOpenFirst)->Arg(rows)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_TableLastPrior100", BM_TableLastPrior100)->Arg(rows)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_PlainLastPrior100", BM_PlainLastPrior100)->Arg(rows)->Unit(benchmark::kMicrosecond);
    }
    // Jumps on each shape at the largest size.
    for (int shape = 0; shape < 3; ++shape) {
        const std::int64_t rows = sizes().back();
        benchmark::RegisterBenchmark("BM_TableJumps100", BM_TableJumps100)->Args({rows, shape})->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_PlainJumps100", BM_PlainJumps100)->Args({rows, shape})->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_TableFirstJump", BM_TableFirstJump)->Args({rows, shape})->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_PlainCount", BM_PlainCount)->Args({rows, shape})->Unit(benchmark::kMillisecond);
    }
    const std::int64_t queryRows = sizes().size() > 1 ? 1000000 : sizes().front();
    benchmark::RegisterBenchmark("BM_QueryFirst100", BM_QueryFirst100)->Arg(queryRows)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_PlainFirst100", BM_PlainFirst100)->Arg(queryRows)->Unit(benchmark::kMicrosecond);
    // Several reads each: a single one would weigh the first result's fresh pages, which the
    // store's chunk pool spares every later query of the process, as much as the reading itself.
    benchmark::RegisterBenchmark("BM_QueryReadAll", BM_QueryReadAll)->Arg(queryRows)->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PlainReadAll", BM_PlainReadAll)->Arg(queryRows)->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_TablePost", BM_TablePost)->Iterations(10000)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_PlainUpdate", BM_PlainUpdate)->Iterations(10000)->Unit(benchmark::kMicrosecond);
}

std::vector<RatioReporter::Ratio> ratios()
{
    std::vector<RatioReporter::Ratio> all;
    auto name = [](const char *benchmark, std::int64_t rows) { return std::string(benchmark) + "/" + std::to_string(rows); };
    for (std::int64_t rows : sizes()) {
        all.push_back({name("BM_TableOpenFirst", rows), name("BM_PlainOpenFirst", rows), 0});
        all.push_back({name("BM_TableLastPrior100", rows), name("BM_PlainLastPrior100", rows), 2.0});
    }
    for (int shape = 0; shape < 3; ++shape) {
        const std::string args = "/" + std::to_string(sizes().back()) + "/" + std::to_string(shape);
        all.push_back({"BM_TableJumps100" + args, "BM_PlainJumps100" + args, 2.0});
        all.push_back({"BM_TableFirstJump" + args, "BM_PlainCount" + args, 0});
    }
    all.push_back({name("BM_TableOpenFirst", sizes().back()), name("BM_TableOpenFirst", 10000), 1.5});
    const std::int64_t queryRows = sizes().size() > 1 ? 1000000 : sizes().front();
    all.push_back({name("BM_QueryFirst100", queryRows), name("BM_PlainFirst100", queryRows), 0});
    all.push_back({name("BM_QueryReadAll", queryRows) + "/iterations:5", name("BM_PlainReadAll", queryRows) + "/iterations:5", 1.3});
    all.push_back({"BM_TablePost/iterations:10000", "BM_PlainUpdate/iterations:10000", 1.5});
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    for (std::int64_t rows : sizes())
        tableDir(rows);
    tableDir(sizes().back(), LargeShape::RowidGaps);
    tableDir(sizes().back(), LargeShape::TextKey);

    // Memory first, in children, before this process has opened anything (BENCH_SKIP_MEMORY=1
    // leaves it out, for profiling single figures).
    const bool memory = !std::getenv("BENCH_SKIP_MEMORY");
    const long small = memory ? walkPeakKiB(sizes().front()) : -1;
    const long large = memory ? walkPeakKiB(sizes().back()) : -1;
    const long querySmall = memory ? queryPeakKiB(sizes().front()) : -1;
    const long queryLarge = memory ? queryPeakKiB(sizes().back()) : -1;

    registerAll();
    RatioReporter reporter(ratios());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool met = reporter.PrintRatios();

    const double openLarge = reporter.best("BM_TableOpenFirst/" + std::to_string(sizes().back())) / 1e6;
    const double first100 = reporter.best("BM_QueryFirst100/" + std::to_string(sizes().size() > 1 ? 1000000 : sizes().front())) / 1e6;
    std::printf("\nTTable open and first record at %lld rows: %.3f ms (goal: at most 5 ms)\n",
                static_cast<long long>(sizes().back()), openLarge);
    std::printf("TQuery open and first 100 records: %.3f ms (goal: at most 10 ms)\n", first100);
    const double memoryRatio = small > 0 && large > 0 ? double(large) / double(small) : -1;
    std::printf("peak memory walking %lld rows: %ld KiB; %lld rows: %ld KiB; ratio %.2f (goal: at most 1.2)\n",
                static_cast<long long>(sizes().front()), small, static_cast<long long>(sizes().back()), large, memoryRatio);
    // A result's store holds its budget in memory and spills the rest: reading ten million rows
    // may cost the budget more than ten thousand, and little else.
    const long budgetKiB = long(engine::ResultStore::DefaultBudget / 1024);
    const double queryRatio = querySmall > 0 && queryLarge > 0 ? double(queryLarge - budgetKiB) / double(querySmall) : -1;
    std::printf("peak memory reading a result of %lld rows: %ld KiB; %lld rows: %ld KiB; (large - budget) / small %.2f "
                "(goal: at most 1.2)\n",
                static_cast<long long>(sizes().front()), querySmall, static_cast<long long>(sizes().back()), queryLarge,
                queryRatio);
    met = met && (openLarge < 0 || openLarge <= 5) && (first100 < 0 || first100 <= 10)
          && (!memory || (memoryRatio > 0 && memoryRatio <= 1.2)) && (!memory || (queryRatio > 0 && queryRatio <= 1.2));
    return met ? 0 : 1;
}
