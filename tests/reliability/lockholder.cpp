// lockholder FILE read|write|exclusive [SECONDS]: another program holding a table file. It takes
// the lock (a read transaction, a write transaction with a change not yet committed, or an
// exclusive lock), prints "held", and keeps it until its standard input ends, or for SECONDS at
// most; then it rolls back.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc != 3 && argc != 4)
        return 64;
    const int holdMs = argc == 4 ? std::atoi(argv[3]) * 1000 : -1;
    sqlite3 *db = nullptr;
    if (sqlite3_open(argv[1], &db) != SQLITE_OK)
        return 1;
    if (std::strcmp(argv[2], "read") == 0) {
        // A read transaction holds its lock only once a statement has read.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &stmt, nullptr);
        sqlite3_step(stmt);
        sqlite3_finalize(stmt);
    } else {
        const char *sql = std::strcmp(argv[2], "write") == 0 ? "BEGIN IMMEDIATE; CREATE TABLE held_by_peer (x);"
                                                              : "BEGIN EXCLUSIVE;";
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            return 1;
        }
    }
    std::printf("held\n");
    std::fflush(stdout);
    pollfd input{STDIN_FILENO, POLLIN, 0};
    char buffer[64];
    while (::poll(&input, 1, holdMs) > 0 && ::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}
