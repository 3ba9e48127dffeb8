// A new table made and filled in one go, on whichever database: for the sample-table maker and
// the benchmarks (data sets never write this way). The table is there whole or not at all.
#pragma once

#include "common/FieldDef.h"
#include "common/Value.h"

#include <string>
#include <vector>

namespace engine {

// A column of a new table: its name, its kind and, for a string, its characters.
struct NewColumn
{
    std::string name;
    FieldKind kind = FieldKind::Memo;
    int size = 0;
    bool primaryKey = false;
    // The table's own record number: a table file's rowid (no column of its own there), a column
    // that the server numbers (an identity, the primary key) on a server.
    bool recordNumber = false;
};

class TableWriter
{
public:
    virtual ~TableWriter() = default;
    // One row: a value for each column in order, the record number's too.
    virtual void add(const std::vector<Value> &row) = 0;
    // Commits the table and its rows; without it nothing of them stays.
    virtual void finish() = 0;
};

} // namespace engine
