// A user's statement run on a server database, and its result: the same snapshot as a table
// file query's, read promptly to its end in slices between events into a ResultStore, after which
// the statement, and with it its transaction, is over. The statement is the server's own dialect;
// its table-file references ("namen.db", "c:\...\namen.db") name the database's tables, and
// statements that would change the connection itself (transactions, SET, LISTEN, COPY, ...) are
// refused: the connection is shared by every data set on that database.
#pragma once

#include "common/DatabaseMap.h"
#include "common/ResultCursor.h"
#include "common/ResultStore.h"
#include "server/ServerConnection.h"

#include <map>
#include <memory>
#include <string>

namespace engine {

class ServerQuery : public ResultCursor, private ServerReader
{
public:
    static std::unique_ptr<ServerQuery> run(const ServerDatabase &database, const std::string &sql,
                                            const std::map<std::string, Value> &parameters,
                                            const QueryOptions &options);
    // Our own statement over a table that can only be browsed (one without a primary key).
    static std::unique_ptr<ServerQuery> browse(const ServerDatabase &database, const std::string &sql);
    ~ServerQuery() override;

    bool readSlice(std::size_t rows) override;
    void stopReading() override;

private:
    explicit ServerQuery(ServerConnection &connection) : m_connection(connection) {}
    void start(const std::string &sql, ServerParameters &parameters, const QueryOptions &options);
    void readToEnd() override;
    // Takes the next result: a row into m_pending (true), or the end of the statement.
    bool nextRow();
    // The connection's next result; where it fails, the statement is over.
    ServerResult nextResult();
    // Has the server stop the statement, and reads what it still sends.
    void cancelAndDrain();
    bool fetchUpTo(std::int64_t index) override;
    bool readRow(std::int64_t index, Record &record) override;
    void finish();

    ServerConnection &m_connection;
    std::vector<Value> m_pending; // the row just read, before it is stored or handed on
    bool m_pendingFirst = false;   // forward only: the first row waits in m_pending
    std::int64_t m_storeFirst = -1; // forward only: the row that the store begins with, once used
    bool m_user = false; // a user's statement: the connection is reset after it
};

} // namespace engine
