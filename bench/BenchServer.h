// The benchmarks' own PostgreSQL server: kept in $BENCH_SERVER_DIR (default
// /tmp/datbrowser-bench-pg) by tests/server/pg_server.sh, started where it is not running and
// halted (its data kept for the next run) when the benchmark ends.
#pragma once

#include <cstdlib>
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

} // namespace benchserver
