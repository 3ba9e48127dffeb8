// The data components on a server database against plain libpq over the same Unix socket in the
// same run: opening a table and reading its first record, Last then 100 × Prior, a jump to a
// random record number, the walk over the keys that finds the numbers, reading a query's result
// of a million rows through fields, a query's result of ten million rows taken to its end as
// Ctrl+End does, and single-field posts.
//
// The benchmark keeps a PostgreSQL server of its own in $BENCH_SERVER_DIR (default
// /tmp/datbrowser-bench-pg), started and stopped by tests/server/pg_server.sh, with the persons
// tables of 10 thousand and 10 million rows (BENCH_MAX_ROWS limits the larger, to no fewer than
// 20 thousand) made on first use.
// Exits 1 where a goal is missed.
#include "BenchServer.h"
#include "DataSets.h"
#include "RatioReporter.h"
#include "SampleTables.h"
#include "TQuery.h"
#include "TTable.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

// Above the small table's size, so that the two sizes are two directories of the map.
std::int64_t largeRows()
{
    const char *limit = std::getenv("BENCH_MAX_ROWS");
    return limit ? std::max<std::int64_t>(std::min<std::int64_t>(std::atoll(limit), 10000000), 20000) : 10000000;
}

using benchserver::schemaOf;
using benchserver::tableDir;

struct Plain
{
    Plain() : conn(PQconnectdb(benchserver::connection().c_str())) {}
    ~Plain() { PQfinish(conn); }
    PGresult *exec(const std::string &sql, const std::vector<std::string> &parameters = {})
    {
        std::vector<const char *> values;
        for (const std::string &value : parameters)
            values.push_back(value.c_str());
        return PQexecParams(conn, sql.c_str(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    }
    PGconn *conn;
};

std::size_t readRow(const PGresult *result, int row)
{
    std::size_t bytes = 0;
    for (int i = 0; i < PQnfields(result); ++i)
        bytes += std::size_t(PQgetlength(result, row, i)) + (PQgetvalue(result, row, i)[0] != 0);
    return bytes;
}



void BM_ServerOpenFirst(benchmark::State &state)
{
    const std::string dir = tableDir(state.range(0));
    openTable(dir); // the connection is made once per process, as in the programs
    for (auto _ : state) {
        auto table = openTable(dir);
        benchmark::DoNotOptimize(readRow(*table));
    }
}

void BM_PlainFirst(benchmark::State &state)
{
    Plain plain;
    const std::string sql = "SELECT * FROM " + schemaOf(state.range(0)) + ".namen ORDER BY \"Nr\" LIMIT 1";
    for (auto _ : state) {
        PGresult *result = plain.exec(sql);
        benchmark::DoNotOptimize(readRow(result, 0));
        PQclear(result);
    }
}

void BM_ServerLastPrior100(benchmark::State &state)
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
    Plain plain;
    const std::string table = schemaOf(state.range(0)) + ".namen";
    for (auto _ : state) {
        PGresult *result = plain.exec("SELECT * FROM " + table + " ORDER BY \"Nr\" DESC LIMIT 1");
        std::string key = PQgetvalue(result, 0, 0);
        readRow(result, 0);
        PQclear(result);
        for (int i = 0; i < 100; ++i) {
            result = plain.exec("SELECT * FROM " + table + " WHERE \"Nr\" < $1 ORDER BY \"Nr\" DESC LIMIT 1", {key});
            key = PQgetvalue(result, 0, 0);
            benchmark::DoNotOptimize(readRow(result, 0));
            PQclear(result);
        }
    }
}

// A jump to a random record number of the large table once its samples are made (the walk that
// makes them is timed on its own); the plain baseline is one keyed query for a random key.
void BM_ServerJump(benchmark::State &state)
{
    auto table = openTable(tableDir(state.range(0)));
    const qint64 rows = table->RecordCount();
    std::mt19937_64 random(7);
    for (auto _ : state) {
        table->SetRecNo(qint64(random() % std::uint64_t(rows)) + 1);
        benchmark::DoNotOptimize(readRow(*table));
    }
}

void BM_PlainKeyed(benchmark::State &state)
{
    Plain plain;
    const std::string sql = "SELECT * FROM " + schemaOf(state.range(0)) + ".namen WHERE \"Nr\" >= $1 ORDER BY \"Nr\" LIMIT 1";
    std::mt19937_64 random(7);
    for (auto _ : state) {
        PGresult *result = plain.exec(sql, {std::to_string(random() % std::uint64_t(state.range(0)) + 1)});
        benchmark::DoNotOptimize(readRow(result, 0));
        PQclear(result);
    }
}

// The walk over every key that makes the samples (what the grid window's count costs), against
// the server counting the rows itself.
void BM_ServerWalk(benchmark::State &state)
{
    for (auto _ : state) {
        auto table = openTable(tableDir(state.range(0)));
        benchmark::DoNotOptimize(table->RecordCount());
    }
}

void BM_PlainCount(benchmark::State &state)
{
    Plain plain;
    for (auto _ : state) {
        PGresult *result = plain.exec("SELECT count(*) FROM " + schemaOf(state.range(0)) + ".namen");
        benchmark::DoNotOptimize(PQgetvalue(result, 0, 0));
        PQclear(result);
    }
}

void BM_ServerReadAll(benchmark::State &state)
{
    const std::string dir = tableDir(10000);
    for (auto _ : state) {
        TQuery query;
        query.SetDatabaseName(QString::fromStdString(dir));
        query.SetSQL({QStringLiteral("SELECT * FROM %1.namen LIMIT %2").arg(QString::fromStdString(schemaOf(largeRows()))).arg(state.range(0))});
        query.Open();
        for (; !query.Eof(); query.Next())
            benchmark::DoNotOptimize(readRow(query));
    }
}

void BM_PlainReadAll(benchmark::State &state)
{
    Plain plain;
    for (auto _ : state) {
        PGresult *result = plain.exec("SELECT * FROM " + schemaOf(largeRows()) + ".namen LIMIT " + std::to_string(state.range(0)));
        for (int row = 0; row < PQntuples(result); ++row)
            benchmark::DoNotOptimize(readRow(result, row));
        PQclear(result);
    }
}

// A query's result taken to its end right after it opened, as Ctrl+End does, and the hundred rows
// before the last read, as a grid shows them there; the plain baseline is the server's own count
// and the last hundred rows read by key.
void BM_ServerQueryToEnd(benchmark::State &state)
{
    const std::string dir = tableDir(state.range(0));
    for (auto _ : state) {
        TQuery query;
        query.SetDatabaseName(QString::fromStdString(dir));
        query.SetSQL({QStringLiteral("SELECT * FROM namen.db")});
        query.Open();
        query.Last();
        for (int i = 0; i < 100 && !query.Bof(); ++i) {
            benchmark::DoNotOptimize(readRow(query));
            query.Prior();
        }
    }
}

// The server's count of the rows and the last hundred rows read by key; serial: without the
// server's parallel workers, as a cursor's rows are always read.
void plainCountAndLast100(benchmark::State &state, bool serial)
{
    Plain plain;
    if (serial)
        PQclear(plain.exec("SET max_parallel_workers_per_gather = 0"));
    for (auto _ : state) {
        PGresult *count = plain.exec("SELECT count(*) FROM " + schemaOf(state.range(0)) + ".namen");
        benchmark::DoNotOptimize(PQgetvalue(count, 0, 0));
        PQclear(count);
        PGresult *last = plain.exec("SELECT * FROM " + schemaOf(state.range(0)) + ".namen ORDER BY \"Nr\" DESC LIMIT 100");
        for (int row = 0; row < PQntuples(last); ++row)
            benchmark::DoNotOptimize(readRow(last, row));
        PQclear(last);
    }
}

void BM_PlainCountAndLast100(benchmark::State &state)
{
    plainCountAndLast100(state, false);
}

void BM_PlainSerialCountAndLast100(benchmark::State &state)
{
    plainCountAndLast100(state, true);
}

// Posts through the editor, one field of the first record each time; the plain baseline is the
// UPDATE of that field alone.
void BM_ServerPost(benchmark::State &state)
{
    auto table = openTable(tableDir(10000));
    std::int64_t age = 20;
    for (auto _ : state) {
        table->Edit();
        table->FieldByName(QStringLiteral("Alter"))->SetAsInteger(age++ % 90);
        table->Post();
    }
}

void BM_PlainUpdate(benchmark::State &state)
{
    Plain plain;
    std::int64_t age = 20;
    const std::string sql = "UPDATE " + schemaOf(10000) + ".namen SET \"Alter\" = $1 WHERE \"Nr\" = 1";
    for (auto _ : state) {
        PGresult *result = plain.exec(sql, {std::to_string(age++ % 90)});
        PQclear(result);
    }
}

std::string name(const char *benchmark, std::int64_t arg)
{
    return std::string(benchmark) + "/" + std::to_string(arg);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    const benchserver::Running server;
    if (!server.started())
        return 2;
    // One directory per table size, each mapped to its schema.
    const std::string map = benchserver::directory() + "/databases.ini";
    {
        std::string text;
        for (std::int64_t rows : {std::int64_t(10000), largeRows()}) {
            fs::create_directories(tableDir(rows));
            text += "[" + tableDir(rows) + "]\nserver = " + benchserver::connection() + "\nschema = " + schemaOf(rows) + "\n";
        }
        FILE *file = std::fopen(map.c_str(), "w");
        std::fputs(text.c_str(), file);
        std::fclose(file);
        setenv("DATBROWSER_DATABASES", map.c_str(), 1);
    }
    for (std::int64_t rows : {std::int64_t(10000), largeRows()})
        benchserver::ensurePersons(rows);

    const std::int64_t large = largeRows();
    const std::int64_t readRows = std::min<std::int64_t>(large, 1000000);
    for (std::int64_t rows : {std::int64_t(10000), large}) {
        benchmark::RegisterBenchmark("BM_ServerOpenFirst", BM_ServerOpenFirst)->Arg(rows)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_PlainFirst", BM_PlainFirst)->Arg(rows)->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("BM_ServerLastPrior100", BM_ServerLastPrior100)->Arg(large)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PlainLastPrior100", BM_PlainLastPrior100)->Arg(large)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ServerJump", BM_ServerJump)->Arg(large)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_PlainKeyed", BM_PlainKeyed)->Arg(large)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_ServerWalk", BM_ServerWalk)->Arg(large)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PlainCount", BM_PlainCount)->Arg(large)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ServerReadAll", BM_ServerReadAll)->Arg(readRows)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PlainReadAll", BM_PlainReadAll)->Arg(readRows)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ServerQueryToEnd", BM_ServerQueryToEnd)->Arg(large)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PlainCountAndLast100", BM_PlainCountAndLast100)->Arg(large)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PlainSerialCountAndLast100", BM_PlainSerialCountAndLast100)->Arg(large)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ServerPost", BM_ServerPost)->Iterations(10000)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_PlainUpdate", BM_PlainUpdate)->Iterations(10000)->Unit(benchmark::kMicrosecond);

    RatioReporter reporter({
        {name("BM_ServerOpenFirst", large), name("BM_PlainFirst", large), 2},
        {name("BM_ServerOpenFirst", large), name("BM_ServerOpenFirst", 10000), 1.5},
        {name("BM_ServerLastPrior100", large), name("BM_PlainLastPrior100", large), 2},
        {name("BM_ServerJump", large), name("BM_PlainKeyed", large), 2},
        // The walk numbers every key in one process where the server counts with its parallel
        // workers; it runs between events, only for a grid that is shown or a jump beyond it.
        {name("BM_ServerWalk", large) + "/iterations:3", name("BM_PlainCount", large) + "/iterations:3", 6},
        {name("BM_ServerReadAll", readRows) + "/iterations:3", name("BM_PlainReadAll", readRows) + "/iterations:3", 1.5},
        {name("BM_ServerQueryToEnd", large) + "/iterations:3", name("BM_PlainCountAndLast100", large) + "/iterations:3", 1.2},
        {name("BM_ServerQueryToEnd", large) + "/iterations:3", name("BM_PlainSerialCountAndLast100", large) + "/iterations:3", 0},
        {"BM_ServerPost/iterations:10000", "BM_PlainUpdate/iterations:10000", 1.5},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool met = reporter.PrintRatios();
    const double toEndMs = reporter.best(name("BM_ServerQueryToEnd", large) + "/iterations:3") / 1e6;
    std::printf("\na query's result of %lld rows taken to its end: %.0f ms (goal: at most 3000)\n",
                static_cast<long long>(large), toEndMs);
    return met && toEndMs <= 3000 ? 0 : 1;
}
