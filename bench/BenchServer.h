// The benchmarks' own PostgreSQL server: kept in $BENCH_SERVER_DIR (default
// /tmp/datbrowser-bench-pg) by tests/server/pg_server.sh, started where it is not running and
// halted (its data kept for the next run) when the benchmark ends.
#pragma once

#include "SampleTables.h"

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchserver {

inline std::string directory()
{
    const char *dir = std::getenv("BENCH_SERVER_DIR");
    return dir ? dir : "/tmp/datbrowser-bench-pg";
}

inline std::string connection()
{
    return "host=" + directory() + " port=5432 user=datbrowser dbname=datbrowser";
}

class Running
{
public:
    Running() : m_started(std::system(("bash " + script() + " keep " + directory()).c_str()) == 0) {}
    ~Running()
    {
        const int halted = std::system(("bash " + script() + " halt " + directory()).c_str());
        (void)halted;
    }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;
    bool started() const { return m_started; }

private:
    static std::string script() { return std::string(DATBROWSER_SOURCE_DIR) + "/tests/server/pg_server.sh"; }
    bool m_started;
};

// The schema that holds the persons table of this many rows, and a directory that the
// benchmarks map to it.
inline std::string schemaOf(std::int64_t rows)
{
    return "persons_" + std::to_string(rows);
}

inline std::string tableDir(std::int64_t rows)
{
    return (std::filesystem::path(directory()) / schemaOf(rows)).string();
}

// Makes the persons table of this many rows where the server does not have it yet.
inline void ensurePersons(std::int64_t rows)
{
    PGconn *conn = PQconnectdb(connection().c_str());
    const char *schema[] = {nullptr};
    const std::string name = schemaOf(rows);
    schema[0] = name.c_str();
    PGresult *exists = PQexecParams(conn, "SELECT 1 FROM pg_tables WHERE schemaname = $1 AND tablename = 'namen'", 1,
                                    nullptr, schema, nullptr, nullptr, 0);
    const bool made = PQntuples(exists) == 1;
    PQclear(exists);
    if (!made) {
        std::fprintf(stderr, "making %s with %lld rows...\n", name.c_str(), static_cast<long long>(rows));
        PQclear(PQexec(conn, ("CREATE SCHEMA IF NOT EXISTS " + name).c_str()));
        std::filesystem::create_directories(tableDir(rows));
        // Made through a map of its own that gives the table's directory its schema; the map
        // in use before is put back after.
        const std::string map = directory() + "/" + name + ".ini";
        FILE *file = std::fopen(map.c_str(), "w");
        std::fprintf(file, "[%s]\nserver = %s\nschema = %s\n", tableDir(rows).c_str(), connection().c_str(), name.c_str());
        std::fclose(file);
        const char *before = std::getenv("DATBROWSER_DATABASES");
        const std::string previous = before ? before : "";
        setenv("DATBROWSER_DATABASES", map.c_str(), 1);
        sampletables::makeLargePersons(tableDir(rows), rows);
        if (before)
            setenv("DATBROWSER_DATABASES", previous.c_str(), 1);
        else
            unsetenv("DATBROWSER_DATABASES");
        PQclear(PQexec(conn, ("VACUUM ANALYZE " + name + ".namen").c_str()));
    }
    PQfinish(conn);
}

} // namespace benchserver
