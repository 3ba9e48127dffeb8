// What the data-set tests ask of a data set: the message of the error an action raises, and a
// field's values through the whole data set.
#pragma once

#include "DBErrors.h"
#include "TDataSet.h"
#include "TDataSource.h"

#include <QStringList>

#include <functional>

// The message of the data-layer error that action raises, prefixed "engine: " for engine errors;
// "" where it raises none.
inline QString failure(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EDBEngineError &error) {
        return QStringLiteral("engine: ") + error.Message();
    } catch (const EDatabaseError &error) {
        return error.Message();
    }
    return QString();
}

// A control on a window that the person sees, and that is active, until it is hidden: a data set
// bound to one follows changes made elsewhere.
class SeenLink : public TDataLink
{
public:
    bool shown = true;
    bool Shown(bool active) const override
    {
        static_cast<void>(active);
        return shown;
    }
};

// The field's value in every record, from the first on.
inline QStringList column(TDataSet &dataSet, const QString &field)
{
    QStringList values;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
        values << dataSet.FieldByName(field)->AsString();
    return values;
}
