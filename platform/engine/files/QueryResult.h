// A user's statement run over a directory of table files, and its result: a snapshot that holds
// no lock and no transaction for longer than it takes to read it. A statement that changes data
// runs to its end at once and is committed; its returned rows are the result. A read-only one
// shows its first row at once and is then read to its end in slices (readSlice), which the data
// layer runs between events; the statement is finalized and its files let go as soon as it is
// done, so that other programs can write them. The rows go into a ResultStore, bounded in memory.
#pragma once

#include "common/ResultCursor.h"
#include "common/ResultStore.h"
#include "files/Session.h"
#include "files/Statement.h"
#include "files/TableFileReferences.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace engine {

class QueryResult : public ResultCursor
{
public:
    using Options = QueryOptions;

    // Runs sql (one statement) over directory with the named parameters (names without ':',
    // compared without regard to case). Throws EngineError.
    static std::unique_ptr<QueryResult> run(const std::string &directory, const std::string &sql,
                                            const std::map<std::string, Value> &parameters, const Options &options = {});
    ~QueryResult() override;

    // Reads on for at most rows rows; true once the result is read to its end (or stopped). The
    // error of a failed read is thrown once; the rows read before it stay.
    bool readSlice(std::size_t rows) override;
    // Stops reading: the rows read so far are the result.
    void stopReading() override;
    bool stopped() const { return m_stopped; }

    const ResultStore &store() const { return *m_store; }

private:
    // How long a count of the rows may take before the result is read to its end instead.
    static constexpr int CountMilliseconds = 1000;
    // How far ahead of what is read so far a row is read on to, rather than through a window.
    static constexpr std::int64_t ReadOnRows = 4096;

    explicit QueryResult(Session &session) : m_session(session) {}
    bool readRow(std::int64_t index, Record &record) override;
    bool fetchUpTo(std::int64_t index) override;
    // While the result is read, the rows it will have are counted through the statement's own
    // read transaction, so the count and any window read beyond what is read so far show the
    // same snapshot as the statement; the grid then has every row at once.
    std::optional<std::int64_t> rowsAhead(bool mayCount) override;
    bool stepStatement();
    void storeRow();
    void finish();
    void describeColumns(const ResolvedSql &resolved);
    bool countAll(int milliseconds);
    bool readWindow(std::int64_t first);
    bool readLastRowsBackwards(std::int64_t first);
    bool readsBackwards();
    void bindParameters(Statement &statement, const std::string &sql) const;
    Statement wrapped(const std::string &head, const std::string &tail);

    // The session the statement runs in, which outlives it (asking for it costs as much as a
    // row's copy).
    Session &m_session;
    std::vector<std::string> m_attached;
    // The table file that a failure of the statement is about: the one file it reads, or the one
    // it writes among others (then only for a failure of writing); "" where SQLite cannot tell.
    std::string m_file;
    bool m_fileWrittenOnly = false;
    FileAtWork fileAtWork() const;
    Statement m_statement;
    std::vector<ResultStore::Column> m_row; // the statement's current row on its way to the store
    bool m_stopped = false;

    std::map<std::string, Value> m_parameters; // by folded name, for statements over this one
    std::string m_text;                        // the statement as run, without a closing ';'
    std::optional<std::int64_t> m_total;       // all the rows, counted while reading
    bool m_totalTried = false;
    // Rows beyond those read so far, read as one window of the same snapshot.
    std::int64_t m_windowFirst = -1;
    std::vector<std::vector<Value>> m_window;
    std::optional<bool> m_readsBackwards; // whether the statement reads backwards in exact reverse
};

} // namespace engine
