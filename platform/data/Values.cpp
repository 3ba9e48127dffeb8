// Values: the conversions between engine values and QVariant.
#include "Values.h"

#include <QDate>

// Translates between engine values and QVariant, by type in each direction. The round trip does
// not keep every type: a bool comes back as an integer and a date as text, because the engine
// value has no kind of its own for them.
QVariant toVariant(const engine::Value &value)
{
    switch (value.type) {
    case engine::Value::Type::Null: return QVariant();
    case engine::Value::Type::Integer: return QVariant(qlonglong(value.integer));
    case engine::Value::Type::Float: return QVariant(value.real);
    case engine::Value::Type::Text: return QVariant(QString::fromStdString(value.bytes));
    case engine::Value::Type::Blob: return QVariant(QByteArray::fromStdString(value.bytes));
    }
    return QVariant();
}

engine::Value toValue(const QVariant &value)
{
    // Tested before the type, so a typed variant that is null also becomes NULL rather than 0.
    if (value.isNull())
        return engine::Value::null();
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        // A bool is stored as 1 or 0.
        return engine::Value::fromInteger(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return engine::Value::fromFloat(value.toDouble());
    case QMetaType::QByteArray:
        return engine::Value::fromBlob(value.toByteArray().toStdString());
    case QMetaType::QDate:
        // Year first, as in 2024-03-05, whatever the locale.
        return engine::Value::fromText(value.toDate().toString(Qt::ISODate).toStdString());
    default:
        return engine::Value::fromText(value.toString().toStdString());
    }
}
