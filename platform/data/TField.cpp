// TField: text and values to and from the engine's storage, with the field checks.
#include "TField.h"

#include "common/FieldDef.h"
#include "common/Value.h"
#include "DBErrors.h"
#include "ProblemText.h"
#include "TDataSet.h"
#include "Values.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include <cmath>

namespace {

// A text value longer than this (bytes) is made a string off the windows' thread.
constexpr std::size_t LargeValueBytes = 1024 * 1024;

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
    case engine::FieldKind::Decimal: return ftBCD;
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

// A number as a German desk writes it: a decimal comma, no thousands points, an exponent where
// the number needs one (as a real beyond fifteen digits shows). Nothing else is taken, so that a
// point typed as a thousands separator is refused rather than read as a decimal point.
bool isShownNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+(,[0-9]*)?|,[0-9]+)([eE][+-]?[0-9]+)?$"));
    return number.match(text).hasMatch();
}

// The decimal comma for the point of a number's stored text.
QString shownNumber(QString stored)
{
    return stored.replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

TField::TField(TDataSet *dataSet, int index, const engine::FieldDef &definition)
    : m_dataSet(dataSet)
    , m_index(index)
    , m_name(QString::fromStdString(definition.name))
    , m_type(typeOf(definition.kind))
    , m_size(definition.size)
    , m_zoned(definition.zoned)
    , m_required(definition.required)
    , m_readOnly(definition.readOnly)
    , m_minimum(definition.minimum)
    , m_maximum(definition.maximum)
{
}

const engine::Value &TField::stored() const
{
    return m_dataSet->fieldValue(m_index);
}

bool TField::IsNull() const
{
    return stored().isNull();
}

QVariant TField::Value() const
{
    return toVariant(stored());
}

QString TField::AsString() const
{
    return textOf(stored());
}

QString TField::DisplayText(const QVariant &value) const
{
    return textOf(toValue(value));
}

QString TField::textOf(const engine::Value &value) const
{
    if (m_type == ftBoolean && value.type == engine::Value::Type::Integer)
        return value.integer ? QStringLiteral("Wahr") : QStringLiteral("Falsch");
    if (value.type == engine::Value::Type::Float)
        return shownNumber(QString::fromStdString(value.toText()));
    if (value.type == engine::Value::Type::Text || value.type == engine::Value::Type::Blob) {
        QString text;
        auto convert = [&] { text = QString::fromUtf8(value.bytes.data(), qsizetype(value.bytes.size())); };
        // Megabytes take tens of milliseconds: the windows paint on meanwhile.
        if (value.bytes.size() > LargeValueBytes)
            RunOffWindowsThread(convert);
        else
            convert();
        // A decimal kept as its exact text (a server's numeric) is a number all the same.
        if (m_type == ftBCD && engine::isDecimalText(value))
            return shownNumber(text);
        // Returned as it is, not copied: a copy costs two atomic operations a value.
        return text;
    }
    if (value.type == engine::Value::Type::Integer)
        return QString::number(value.integer);
    return QString::fromStdString(value.toText());
}

QString TField::storedText() const
{
    const engine::Value &value = stored();
    return QString::fromUtf8(value.toText().c_str());
}

QByteArray TField::AsBytes() const
{
    return QByteArray::fromStdString(stored().toText());
}

qint64 TField::AsInteger() const
{
    const engine::Value &value = stored();
    if (value.type == engine::Value::Type::Integer)
        return value.integer;
    if (value.type == engine::Value::Type::Float)
        return qint64(std::llround(value.real));
    const QString text = storedText();
    bool whole = false;
    const qint64 number = text.toLongLong(&whole);
    return whole ? number : qint64(std::llround(text.toDouble()));
}

double TField::AsFloat() const
{
    const engine::Value &value = stored();
    if (value.type == engine::Value::Type::Float)
        return value.real;
    if (value.type == engine::Value::Type::Integer)
        return double(value.integer);
    return storedText().toDouble();
}

void TField::refuse(const char *text, const QString &input) const
{
    throw EDatabaseError(QString::fromUtf8(text).arg(input, m_name));
}

engine::Value TField::parse(const QString &input, NumberForm form) const
{
    const QString trimmed = input.trimmed();
    switch (m_type) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
        return parseInteger(input, trimmed);
    case ftFloat:
    case ftBCD:
        return parseNumber(input, trimmed, form);
    case ftBoolean:
        return parseBoolean(input, trimmed);
    case ftDate:
        return parseDate(input, trimmed);
    case ftTime:
        return parseTime(input, trimmed);
    case ftDateTime:
        return parseDateTime(input, trimmed);
    case ftString:
    case ftMemo:
        return parseText(input);
    case ftBlob:
        return input.isEmpty() ? engine::Value::null() : engine::Value::fromBlob(input.toStdString());
    }
    return text(input);
}

engine::Value TField::parseInteger(const QString &input, const QString &trimmed) const
{
    if (trimmed.isEmpty())
        return engine::Value::null();
    bool ok = false;
    const qlonglong number = trimmed.toLongLong(&ok);
    if (!ok)
        refuse("'%1' ist kein gültiger Integerwert für das Feld '%2'", input);
    if (number < m_minimum || number > m_maximum)
        throw EDatabaseError(problemText(engine::problem::OutOfRange{trimmed.toStdString(), m_name.toStdString(),
                                                                     std::to_string(m_minimum), std::to_string(m_maximum)}));
    return engine::Value::fromInteger(number);
}

// A real, or a decimal kept exact (the digits as typed), from the form a person reads and types,
// or, for a value given by a program, from the form SQL and the files write.
engine::Value TField::parseNumber(const QString &input, const QString &trimmed, NumberForm form) const
{
    if (trimmed.isEmpty())
        return engine::Value::null();
    if (form == NumberForm::Shown && !isShownNumber(trimmed))
        refuse("'%1' ist kein gültiger Wert für das Feld '%2': erwartet wird eine Zahl mit Dezimalkomma und "
               "ohne Tausenderpunkte, etwa 1234,5",
               input);
    const QString written = form == NumberForm::Shown ? QString(trimmed).replace(QLatin1Char(','), QLatin1Char('.')) : trimmed;
    if (m_type == ftBCD) {
        const engine::Value number = text(written);
        if (!engine::isDecimalText(number))
            refuse("'%1' ist kein gültiger Dezimalwert für das Feld '%2'", input);
        return number;
    }
    bool ok = false;
    const double number = written.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        refuse(form == NumberForm::Shown ? "'%1' ist kein gültiger Wert für das Feld '%2': die Zahl liegt außerhalb des darstellbaren "
                                           "Bereichs"
                                         : "'%1' ist kein gültiger Gleitkommawert für das Feld '%2'",
               input);
    return engine::Value::fromFloat(number);
}

engine::Value TField::parseBoolean(const QString &input, const QString &trimmed) const
{
    if (trimmed.isEmpty())
        return engine::Value::null();
    const QString word = trimmed.toLower();
    for (const char *yes : {"wahr", "true", "ja", "1"}) {
        if (word == QLatin1String(yes))
            return engine::Value::fromInteger(1);
    }
    for (const char *no : {"falsch", "false", "nein", "0"}) {
        if (word == QLatin1String(no))
            return engine::Value::fromInteger(0);
    }
    refuse("'%1' ist kein gültiger Boolescher Wert für das Feld '%2'", input);
}

engine::Value TField::parseDate(const QString &input, const QString &trimmed) const
{
    if (trimmed.isEmpty())
        return engine::Value::null();
    QDate date = QDate::fromString(trimmed, Qt::ISODate);
    if (!date.isValid())
        date = QDate::fromString(trimmed, QStringLiteral("d.M.yyyy"));
    if (!date.isValid())
        refuse("'%1' ist kein gültiges Datum für das Feld '%2'", input);
    return text(date.toString(Qt::ISODate));
}

namespace {

// The ISO forms of a time that a field shows (its seconds' fraction and, zoned, its offset as
// the server writes them): the parts, or no match.
const QRegularExpression &isoTime()
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{1,2}:\\d{2}(?::\\d{2})?)([.,]\\d{1,9})?\\s*(Z|[+-]\\d{2}(?::?\\d{2}(?::?\\d{2})?)?)?$"));
    return pattern;
}

} // namespace

// The time of an ISO date-time or time as typed, checked, in the form the engine keeps: "HH:mm:ss",
// the fraction as typed, the offset where the field carries one; empty where it is none.
QString TField::isoTimeOf(const QString &typed) const
{
    const QRegularExpressionMatch match = isoTime().match(typed);
    if (!match.hasMatch() || (!match.captured(3).isEmpty() && !m_zoned))
        return {};
    QTime time = QTime::fromString(match.captured(1), QStringLiteral("H:mm:ss"));
    if (!time.isValid())
        time = QTime::fromString(match.captured(1), QStringLiteral("H:mm"));
    if (!time.isValid())
        return {};
    return time.toString(QStringLiteral("HH:mm:ss")) + match.captured(2).replace(QLatin1Char(','), QLatin1Char('.'))
           + match.captured(3);
}

engine::Value TField::parseTime(const QString &input, const QString &trimmed) const
{
    if (trimmed.isEmpty())
        return engine::Value::null();
    const QString time = isoTimeOf(trimmed);
    if (time.isEmpty())
        refuse("'%1' ist keine gültige Uhrzeit für das Feld '%2'", input);
    return text(time);
}

engine::Value TField::parseDateTime(const QString &input, const QString &trimmed) const
{
    if (trimmed.isEmpty())
        return engine::Value::null();
    // ISO, as the field shows it: kept to the fraction of a second and the offset.
    constexpr qsizetype DateLength = 10; // yyyy-MM-dd
    if (trimmed.size() > DateLength && (trimmed[DateLength] == QLatin1Char(' ') || trimmed[DateLength] == QLatin1Char('T'))) {
        const QDate date = QDate::fromString(trimmed.left(DateLength), Qt::ISODate);
        const QString time = isoTimeOf(trimmed.mid(DateLength + 1).trimmed());
        if (date.isValid() && !time.isEmpty())
            return text(date.toString(Qt::ISODate) + QLatin1Char(' ') + time);
    }
    QDateTime moment = wallClock(trimmed, QStringLiteral("d.M.yyyy H:mm:ss"));
    if (!moment.isValid())
        moment = wallClock(trimmed, QStringLiteral("d.M.yyyy H:mm"));
    if (!moment.isValid())
        refuse("'%1' ist kein gültiger Datums- und Zeitwert für das Feld '%2'", input);
    return text(moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

engine::Value TField::parseText(const QString &input) const
{
    if (input.isEmpty())
        return engine::Value::null();
    if (m_size > 0 && input.toUcs4().size() > m_size)
        throw EDatabaseError(problemText(engine::problem::TextTooLong{m_name.toStdString(), std::to_string(m_size)}));
    return text(input);
}

void TField::assign(const engine::Value &value)
{
    m_dataSet->setFieldValue(m_index, value);
}

void TField::SetAsString(const QString &text)
{
    m_dataSet->CheckFieldAssignment(this);
    assign(parse(text, NumberForm::Shown));
}

void TField::SetValue(const QVariant &value)
{
    m_dataSet->CheckFieldAssignment(this);
    const engine::Value converted = toValue(value);
    switch (converted.type) {
    case engine::Value::Type::Null:
        assign(converted);
        return;
    case engine::Value::Type::Integer:
        SetAsInteger(converted.integer);
        return;
    case engine::Value::Type::Float:
        SetAsFloat(converted.real);
        return;
    case engine::Value::Type::Blob:
        if (m_type == ftBlob) {
            assign(converted);
            return;
        }
        break;
    case engine::Value::Type::Text:
        break;
    }
    // A program's text: a number in it is written as SQL writes it.
    assign(parse(value.toString(), NumberForm::Stored));
}

void TField::SetAsInteger(qint64 value)
{
    m_dataSet->CheckFieldAssignment(this);
    if (m_type == ftFloat) {
        assign(engine::Value::fromFloat(double(value)));
        return;
    }
    if (m_type == ftBCD) {
        assign(text(QString::number(value)));
        return;
    }
    if (m_type == ftSmallint || m_type == ftInteger || m_type == ftLargeint || m_type == ftBoolean) {
        assign(parse(QString::number(value), NumberForm::Stored));
        return;
    }
    SetAsString(QString::number(value));
}

void TField::SetAsFloat(double value)
{
    m_dataSet->CheckFieldAssignment(this);
    if (m_type == ftFloat) {
        if (!std::isfinite(value))
            refuse("'%1' ist kein gültiger Gleitkommawert für das Feld '%2'", QString::number(value));
        assign(engine::Value::fromFloat(value));
        return;
    }
    if (m_type == ftBCD) {
        // The shortest decimal that reads back as the same double.
        assign(parse(QString::number(value, 'g', QLocale::FloatingPointShortest), NumberForm::Stored));
        return;
    }
    assign(parse(QString::number(value, 'g', 17), NumberForm::Stored));
}

void TField::Clear()
{
    m_dataSet->CheckFieldAssignment(this);
    assign(engine::Value::null());
}
