// The query: SQL text (as lines) run over a directory of table files. Its result set is read-only
// and fetched as far as it is read. Parameters are the ":name" markers outside strings, names and
// comments, each of which needs a value before the query opens.
#pragma once

#include "TDataSet.h"

#include <QStringList>
#include <QVariant>

struct TParam
{
    QString Name;
    QVariant Value;
    bool Bound = false;

    void SetValue(const QVariant &value)
    {
        Value = value;
        Bound = true;
    }
};

class TQuery : public TDataSet
{
    Q_OBJECT
    Q_PROPERTY(QString DatabaseName READ DatabaseName WRITE SetDatabaseName)
    Q_PROPERTY(QStringList SQL READ SQL WRITE SetSQL)

public:
    explicit TQuery(QObject *parent = nullptr);

    QString DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString &name);
    QStringList SQL() const { return m_sql; }
    // Closes the query where the text differs; the same text again changes nothing. Parameters
    // keep their values where their names stay.
    void SetSQL(const QStringList &lines);

    const std::vector<TParam> &Params() const { return m_params; }
    TParam &ParamByName(const QString &name);
    // Runs a statement that returns no result set.
    void ExecSQL();

protected:
    std::unique_ptr<engine::Cursor> OpenCursor() override;

private:
    QString text() const { return m_sql.join(QLatin1Char('\n')); }
    std::map<std::string, engine::Value> boundParameters() const;

    QString m_databaseName;
    QStringList m_sql;
    std::vector<TParam> m_params;
};
