// Makes a new table of a server database and fills it, in one transaction, so that the table is
// there whole or not at all: the server counterpart of TableFileWriter, for the sample-table maker
// and the benchmarks. Rows go through COPY, the server's fast way in.
#pragma once

#include "common/DatabaseMap.h"
#include "common/Value.h"

#include <string>
#include <vector>

namespace engine {

class ServerConnection;

class ServerTableWriter
{
public:
    // createStatement names the table as {table}, which becomes the schema's table fileName
    // stands for ("namen.db": namen). Throws EngineError where the table exists already.
    ServerTableWriter(const ServerDatabase &database, const std::string &fileName, const std::string &createStatement,
                      const std::vector<std::string> &columns);
    ~ServerTableWriter();
    ServerTableWriter(const ServerTableWriter &) = delete;
    ServerTableWriter &operator=(const ServerTableWriter &) = delete;

    void add(const std::vector<Value> &row);
    // Commits the table and its rows; without it nothing of them stays.
    void finish();

private:
    void flush();

    ServerConnection &m_connection;
    std::string m_table; // "schema"."table"
    std::string m_buffer;
    bool m_finished = false;
};

} // namespace engine
