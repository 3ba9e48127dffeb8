// A user's statement run on a server database, and its result: the same snapshot as a table
// file query's, read promptly to its end in slices between events into a ResultStore, after which
// the statement, and with it its transaction, is over. A query's rows are read through a scroll
// cursor of a transaction of its own, so that its end is at hand at once: the server counts the
// rows (MOVE ALL) and hands any window of them by its position, numbered as reading every row would
// number them, while the store reads on from where it was. The statement is the server's own dialect;
// its table-file references ("namen.db", "c:\...\namen.db") name the database's tables, and
// statements that would change the connection itself (transactions, SET, LISTEN, COPY, ...) are
// refused: the connection is shared by every data set on that database.
#pragma once

#include "common/DatabaseMap.h"
#include "common/ResultCursor.h"
#include "common/ResultStore.h"
#include "server/ServerConnection.h"

#include <map>
#include <optional>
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
    void takeFields(const pg_result *result);
    // Declares the cursor over sql; false (and nothing left open) where the server will not have
    // the statement as a cursor's (a change, SELECT INTO, FOR UPDATE), which then runs plainly.
    bool startScrolling(const std::string &sql, ServerParameters &parameters, const QueryOptions &options);
    // A statement of the cursor's own: anyone else's on the connection waits for it. Where it fails
    // (a stop, an error in the rows), the transaction is over and the rows read are the result.
    ServerResult onCursor(const std::string &sql);
    // The cursor reads on into the store until row index is there or the rows end.
    void readOnTo(std::int64_t index);
    // The cursor stands before row index.
    void placeBefore(std::int64_t index);
    // The rows after the store's end, up to count of them, into the store.
    void fetchIntoStore(std::int64_t count);
    // The rows from first on into the window.
    void readWindow(std::int64_t first);
    // The transaction ends: committed once every row is read, rolled back where reading stops.
    void endScrolling(bool read);
    std::optional<std::int64_t> rowsAhead(bool mayCount) override;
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
    bool m_mayScroll = false;         // a query, whose rows may come through a cursor
    bool m_scrolling = false;         // the rows come through the cursor
    std::int64_t m_position = 0;      // the row the cursor hands next
    std::optional<std::int64_t> m_total; // all rows, once the server counted them
    std::vector<std::vector<Value>> m_window; // rows beyond the store, from m_windowFirst on
    std::int64_t m_windowFirst = 0;
    std::int64_t m_nextRows = 1000;   // the rows the next round trip of reading on asks for
};

} // namespace engine
