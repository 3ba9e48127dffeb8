// Makes a new table of a server database and fills it, in one transaction, so that the table is
// there whole or not at all. Rows go through COPY, the server's fast way in.
#pragma once

#include "common/DatabaseMap.h"
#include "common/TableWriter.h"

#include <string>
#include <vector>

namespace engine {

class ServerConnection;

class ServerTableWriter : public TableWriter
{
public:
    // Makes the schema's table that fileName stands for ("namen.db": namen). Throws EngineError
    // where the table exists already.
    ServerTableWriter(const ServerDatabase &database, const std::string &fileName, const std::vector<NewColumn> &columns);
    ~ServerTableWriter() override;
    ServerTableWriter(const ServerTableWriter &) = delete;
    ServerTableWriter &operator=(const ServerTableWriter &) = delete;

    void add(const std::vector<Value> &row) override;
    void finish() override;

private:
    void flush();

    ServerConnection &m_connection;
    std::string m_table; // "schema"."table"
    std::string m_buffer;
    bool m_finished = false;
};

} // namespace engine
