// TQuery: the SQL, its parameters, and the open and execute paths with their error texts.
#include "TQuery.h"

#include "Backend.h"
#include "common/SqlText.h"
#include "DBErrors.h"
#include "Values.h"

#include <algorithm>

// Runs SQL text with named parameters and hands its rows to the data set as a cursor. SetSQL
// rebuilds the parameter list from the text, callers bind values through ParamByName, and
// OpenCursor and ExecSQL both collect them with boundParameters before the backend chosen by the
// database name runs the statement. The two differ in what they expect back: OpenCursor needs a
// result set, while ExecSQL reads any rows to their end and keeps none.
TQuery::TQuery(QObject *parent)
    : TDataSet(parent)
{
}

void TQuery::SetUniDirectional(bool uniDirectional)
{
    // ReadsBetweenEvents looks at this flag at any time, but the cursor gets it only when made, so
    // the two must not part while the query is open.
    CheckInactive("UniDirectional");
    m_uniDirectional = uniDirectional;
}

void TQuery::SetDatabaseName(const QString &name)
{
    CheckInactive("DatabaseName");
    m_databaseName = name;
}

void TQuery::SetSQL(const QStringList &lines)
{
    if (lines == m_sql)
        return;
    Close();
    m_sql = lines;
    std::vector<TParam> params;
    // Found without a dialect, since the database may not be set yet; boundParameters narrows the
    // list later.
    for (const std::string &name : engine::parameterNames(text().toStdString())) {
        TParam param{QString::fromStdString(name), {}, false};
        // Names match without regard to case: a value bound to ":ID" carries over to ":id", under
        // the new spelling.
        for (const TParam &old : m_params) {
            if (old.Name.compare(param.Name, Qt::CaseInsensitive) == 0)
                param = TParam{param.Name, old.Value, old.Bound};
        }
        params.push_back(param);
    }
    m_params = std::move(params);
}

// The reference points into m_params, so it is good only until SetSQL replaces the list.
TParam &TQuery::ParamByName(const QString &name)
{
    for (TParam &param : m_params) {
        if (param.Name.compare(name, Qt::CaseInsensitive) == 0)
            return param;
    }
    throw EDatabaseError(QStringLiteral("Parameter '%1' nicht gefunden").arg(name));
}

std::map<std::string, engine::Value> TQuery::boundParameters() const
{
    if (engine::isBlankSql(text().toStdString()))
        throw EDatabaseError(QStringLiteral("Keine SQL-Anweisung verfügbar"));
    // The markers that the database itself reads as such: a server reads ":x" inside $$...$$ or
    // E'...' as text.
    const engine::SqlDialect dialect = engineCall([&] { return engine::dialectOf(m_databaseName.toStdString()); });
    const std::vector<std::string> wanted = engine::parameterNames(text().toStdString(), dialect);
    std::map<std::string, engine::Value> values;
    for (const TParam &param : m_params) {
        const bool needed = std::any_of(wanted.begin(), wanted.end(), [&](const std::string &name) {
            return param.Name.compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0;
        });
        if (!needed)
            continue;
        // Bound is tested, not the value: a parameter set to a null variant passes and is sent as
        // NULL.
        if (!param.Bound)
            throw EDatabaseError(QStringLiteral("Fehlender Wert für Parameter '%1'").arg(param.Name));
        values[param.Name.toStdString()] = toValue(param.Value);
    }
    return values;
}

std::unique_ptr<engine::Cursor> TQuery::OpenCursor()
{
    const std::map<std::string, engine::Value> parameters = boundParameters();
    engine::QueryOptions options;
    options.forwardOnly = m_uniDirectional;
    std::unique_ptr<engine::QueryCursor> result = engineCall([&] {
        const std::string database = m_databaseName.toStdString();
        return engine::backendFor(database).runQuery(database, text().toStdString(), parameters, options);
    });
    // A negative count marks a statement that changed no data, so an earlier count of, say, 3
    // stays.
    m_rowsAffected = result->rowsAffected() >= 0 ? result->rowsAffected() : m_rowsAffected;
    // A statement that changes data was carried out whole: the tables shown elsewhere follow.
    if (result->rowsAffected() >= 0)
        AnnounceWrite(Writer::Query);
    // Checked last: a data-changing statement opened by mistake has already run and been announced
    // when this throws.
    if (!result->hasResultSet())
        throw EDatabaseError(QStringLiteral("Fehler beim Erstellen des Cursor-Handle"));
    return result;
}

void TQuery::ExecSQL()
{
    const std::map<std::string, engine::Value> parameters = boundParameters();
    engineCall([&] {
        const std::string database = m_databaseName.toStdString();
        auto result = engine::backendFor(database).runQuery(database, text().toStdString(), parameters, {});
        // A statement that returns rows after all is read to its end, so that it lets go of its files.
        result->count();
        m_rowsAffected = result->rowsAffected();
    });
    AnnounceWrite(Writer::Query);
}
