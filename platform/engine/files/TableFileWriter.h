// Makes a new table file: its table from a CREATE statement, then rows inserted in one
// transaction, under a ".part" name until it is complete. For the sample-table maker and the benchmarks; data sets never write this way.
#pragma once

#include "common/Value.h"

#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace engine {

class Statement;

class TableFileWriter
{
public:
    // Fails with EngineError where the file exists already.
    TableFileWriter(const std::string &path, const std::string &createStatement, const std::string &insertStatement);
    ~TableFileWriter();

    void add(const std::vector<Value> &row);
    // Commits the rows; without it the file is removed again.
    void finish();

private:
    struct Closer
    {
        void operator()(sqlite3 *db) const;
    };
    std::string m_path;
    std::string m_partPath; // written here, renamed to m_path when complete
    std::unique_ptr<sqlite3, Closer> m_db;
    std::unique_ptr<Statement> m_insert;
    bool m_finished = false;
};

} // namespace engine
