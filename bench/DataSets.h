// What the data-set benchmarks do with a data set: open the persons table of a directory, and
// read the current record's every field as text, as the windows show it.
#pragma once

#include "TTable.h"

#include <memory>
#include <string>

inline std::size_t readRow(TDataSet &dataSet)
{
    std::size_t bytes = 0;
    for (int i = 0; i < dataSet.FieldCount(); ++i)
        bytes += std::size_t(dataSet.Fields(i)->AsString().size());
    return bytes;
}

inline std::unique_ptr<TTable> openTable(const std::string &dir)
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(QString::fromStdString(dir));
    table->SetTableName(QStringLiteral("namen.db"));
    table->Open();
    return table;
}
