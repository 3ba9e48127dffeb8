// TField: text and values to and from the engine's storage, with the field checks.
#include "TField.h"

#include "DBErrors.h"
#include "TDataSet.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

namespace {

// Stored date-times are wall-clock text, not instants: a time that the local clock skips (the
// hour lost when daylight saving begins) is still a valid value. format is a date and a time
// format with one blank between them.
QDateTime wallClock(const QString &text, const QString &format)
{
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    const qsizetype formatBlank = format.indexOf(QLatin1Char(' '));
    if (blank < 0 || formatBlank < 0)
        return {};
    const QDate date = QDate::fromString(text.left(blank), format.left(formatBlank));
    const QTime time = QTime::fromString(text.mid(blank + 1), format.mid(formatBlank + 1));
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

TFieldType typeOf(engine::FieldKind kind)
{
    switch (kind) {
    case engine::FieldKind::String: return ftString;
    case engine::FieldKind::Memo: return ftMemo;
    case engine::FieldKind::SmallInt: return ftSmallint;
    case engine::FieldKind::Integer: return ftInteger;
    case engine::FieldKind::LargeInt: return ftLargeint;
    case engine::FieldKind::Float: return ftFloat;
    case engine::FieldKind::Boolean: return ftBoolean;
    case engine::FieldKind::Date: return ftDate;
    case engine::FieldKind::Time: return ftTime;
    case engine::FieldKind::DateTime: return ftDateTime;
    case engine::FieldKind::Blob: return ftBlob;
    }
    return ftMemo;
}

engine::Value text(const QString &value)
{
    return engine::Value::fromText(value.toStdString());
}

} // namespace

TField::TField(TDataSet *dataSet, int index, const engine::FieldDef &definition)
    : m_dataSet(dataSet)
    , m_index(index)
    , m_definition(definition)
    , m_name(QString::fromStdString(definition.name))
    , m_type(typeOf(definition.kind))
{
}

bool TField::IsNull() const
{
    return m_dataSet->FieldValue(m_index).isNull();
}

QVariant TField::toVariant(const engine::Value &value)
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

QVariant TField::Value() const
{
    return toVariant(m_dataSet->FieldValue(m_index));
}

QString TField::AsString() const
{
    const engine::Value &value = m_dataSet->FieldValue(m_index);
    if (m_type == ftBoolean && value.type == engine::Value::Type::Integer)
        return value.integer ? QStringLiteral("Wahr") : QStringLiteral("Falsch");
    if (value.type == engine::Value::Type::Text || value.type == engine::Value::Type::Blob)
        return QString::fromUtf8(value.bytes.data(), qsizetype(value.bytes.size()));
    if (value.type == engine::Value::Type::Integer)
        return QString::number(value.integer);
    return QString::fromStdString(value.toText());
}

qint64 TField::AsInteger() const
{
    const engine::Value &value = m_dataSet->FieldValue(m_index);
    if (value.type == engine::Value::Type::Integer)
        return value.integer;
    if (value.type == engine::Value::Type::Float)
        return qint64(std::llround(value.real));
    return AsString().toLongLong();
}

double TField::AsFloat() const
{
    const engine::Value &value = m_dataSet->FieldValue(m_index);
    if (value.type == engine::Value::Type::Float)
        return value.real;
    if (value.type == engine::Value::Type::Integer)
        return double(value.integer);
    return AsString().toDouble();
}

engine::Value TField::Parse(const QString &input) const
{
    const QString trimmed = input.trimmed();
    const QString field = m_name;
    switch (m_type) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint: {
        if (trimmed.isEmpty())
            return engine::Value::null();
        bool ok = false;
        const qlonglong number = trimmed.toLongLong(&ok);
        if (!ok)
            throw EDatabaseError(QStringLiteral("'%1' ist kein gültiger Integerwert für das Feld '%2'").arg(input, field));
        if (number < m_definition.minimum || number > m_definition.maximum)
            throw EDatabaseError(QStringLiteral("%1 ist kein gültiger Wert für das Feld '%2'. Der erlaubte Bereich ist %3 bis %4")
                                     .arg(trimmed, field)
                                     .arg(m_definition.minimum)
                                     .arg(m_definition.maximum));
        return engine::Value::fromInteger(number);
    }
    case ftFloat: {
        if (trimmed.isEmpty())
            return engine::Value::null();
        bool ok = false;
        const double number = QString(trimmed).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok || !std::isfinite(number))
            throw EDatabaseError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert für das Feld '%2'").arg(input, field));
        return engine::Value::fromFloat(number);
    }
    case ftBoolean: {
        if (trimmed.isEmpty())
            return engine::Value::null();
        const QString word = trimmed.toLower();
        if (word == QLatin1String("wahr") || word == QLatin1String("true") || word == QLatin1String("ja") || word == QLatin1String("1"))
            return engine::Value::fromInteger(1);
        if (word == QLatin1String("falsch") || word == QLatin1String("false") || word == QLatin1String("nein") || word == QLatin1String("0"))
            return engine::Value::fromInteger(0);
        throw EDatabaseError(QStringLiteral("'%1' ist kein gültiger Boolescher Wert für das Feld '%2'").arg(input, field));
    }
    case ftDate: {
        if (trimmed.isEmpty())
            return engine::Value::null();
        QDate date = QDate::fromString(trimmed, Qt::ISODate);
        if (!date.isValid())
            date = QDate::fromString(trimmed, QStringLiteral("d.M.yyyy"));
        if (!date.isValid())
            throw EDatabaseError(QStringLiteral("'%1' ist kein gültiges Datum für das Feld '%2'").arg(input, field));
        return text(date.toString(Qt::ISODate));
    }
    case ftTime: {
        if (trimmed.isEmpty())
            return engine::Value::null();
        QTime time = QTime::fromString(trimmed, QStringLiteral("H:mm:ss"));
        if (!time.isValid())
            time = QTime::fromString(trimmed, QStringLiteral("H:mm"));
        if (!time.isValid())
            throw EDatabaseError(QStringLiteral("'%1' ist keine gültige Uhrzeit für das Feld '%2'").arg(input, field));
        return text(time.toString(QStringLiteral("HH:mm:ss")));
    }
    case ftDateTime: {
        if (trimmed.isEmpty())
            return engine::Value::null();
        QDateTime moment = wallClock(QString(trimmed).replace(QLatin1Char('T'), QLatin1Char(' ')),
                                     QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!moment.isValid())
            moment = wallClock(trimmed, QStringLiteral("d.M.yyyy H:mm:ss"));
        if (!moment.isValid())
            moment = wallClock(trimmed, QStringLiteral("d.M.yyyy H:mm"));
        if (!moment.isValid())
            throw EDatabaseError(
                QStringLiteral("'%1' ist kein gültiger Datums- und Zeitwert für das Feld '%2'").arg(input, field));
        return text(moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    case ftString:
    case ftMemo:
        if (input.isEmpty())
            return engine::Value::null();
        if (m_definition.size > 0 && input.toUcs4().size() > m_definition.size)
            throw EDatabaseError(QStringLiteral("Der Text ist zu lang für das Feld '%1' (höchstens %2 Zeichen)")
                                     .arg(field)
                                     .arg(m_definition.size));
        return text(input);
    case ftBlob:
        return input.isEmpty() ? engine::Value::null() : engine::Value::fromBlob(input.toStdString());
    }
    return text(input);
}

void TField::assign(const engine::Value &value)
{
    m_dataSet->SetFieldValue(m_index, value);
}

void TField::SetAsString(const QString &text)
{
    m_dataSet->CheckFieldAssignment(this);
    assign(Parse(text));
}

void TField::SetValue(const QVariant &value)
{
    m_dataSet->CheckFieldAssignment(this);
    if (value.isNull()) {
        assign(engine::Value::null());
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        SetAsInteger(value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        SetAsFloat(value.toDouble());
        return;
    case QMetaType::QByteArray:
        if (m_type == ftBlob) {
            assign(engine::Value::fromBlob(value.toByteArray().toStdString()));
            return;
        }
        break;
    default:
        break;
    }
    SetAsString(value.toString());
}

void TField::SetAsInteger(qint64 value)
{
    m_dataSet->CheckFieldAssignment(this);
    if (m_type == ftFloat) {
        assign(engine::Value::fromFloat(double(value)));
        return;
    }
    if (m_type == ftSmallint || m_type == ftInteger || m_type == ftLargeint || m_type == ftBoolean) {
        assign(Parse(QString::number(value)));
        return;
    }
    SetAsString(QString::number(value));
}

void TField::SetAsFloat(double value)
{
    m_dataSet->CheckFieldAssignment(this);
    if (m_type == ftFloat) {
        if (!std::isfinite(value))
            throw EDatabaseError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert für das Feld '%2'")
                                     .arg(QString::number(value), m_name));
        assign(engine::Value::fromFloat(value));
        return;
    }
    SetAsString(QString::number(value, 'g', 17));
}

void TField::Clear()
{
    m_dataSet->CheckFieldAssignment(this);
    assign(engine::Value::null());
}
