// Drives a table object by one-line commands, so that the same steps run in this process or in a
// peer process that plays another program working on the same file.
//   open DIR TABLE | goto N | edit | insert | set FIELD TEXT | null FIELD | blob FIELD HEX
//   post | cancel | delete | refresh | get FIELD | close
// Each answers "ok", "ok VALUE", "error engine MESSAGE" or "error database MESSAGE".
#pragma once

#include <QString>

#include <memory>

class TTable;

class TableDriver
{
public:
    TableDriver();
    ~TableDriver();

    QString run(const QString &command);
    TTable *table() const { return m_table.get(); }

private:
    QString perform(const QString &command);

    std::unique_ptr<TTable> m_table;
};
