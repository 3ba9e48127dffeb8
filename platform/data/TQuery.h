// The query: SQL text (as lines) run over a directory of table files, or over the server database
// that the database map gives the directory. Its result set is read-only:
// the first record shows at once, and the rest is read promptly, in slices between events, so that
// no lock on its files outlives the reading; a person can stop it (StopReading). Parameters are the ":name" markers outside strings, names and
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
    Q_PROPERTY(bool UniDirectional READ UniDirectional WRITE SetUniDirectional)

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
    // Rows changed by the last statement run that changes data; -1 before one ran.
    qint64 RowsAffected() const { return m_rowsAffected; }

    // A one-way query keeps no record it has passed and is read only as far as it is walked: for
    // a reader that goes through the result once, whatever its size.
    bool UniDirectional() const { return m_uniDirectional; }
    void SetUniDirectional(bool uniDirectional);

protected:
    std::unique_ptr<engine::Cursor> OpenCursor() override;
    // A one-way reader walks the statement itself; any other result is read on between events.
    bool ReadsBetweenEvents() const override { return !m_uniDirectional; }

private:
    QString text() const { return m_sql.join(QLatin1Char('\n')); }
    std::map<std::string, engine::Value> boundParameters() const;

    QString m_databaseName;
    QStringList m_sql;
    std::vector<TParam> m_params;
    bool m_uniDirectional = false;
    qint64 m_rowsAffected = -1;
};
