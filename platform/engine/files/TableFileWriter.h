// Makes a new table file: its table, named as the file, then rows inserted in one transaction,
// under a ".part" name until it is complete.
#pragma once

#include "common/TableWriter.h"

#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace engine {

class Statement;

class TableFileWriter : public TableWriter
{
public:
    // path: the new file's, native. Fails with EngineError where the file exists already.
    TableFileWriter(const std::string &path, const std::vector<NewColumn> &columns);
    ~TableFileWriter() override;
    TableFileWriter(const TableFileWriter &) = delete;
    TableFileWriter &operator=(const TableFileWriter &) = delete;

    void add(const std::vector<Value> &row) override;
    void finish() override;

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
