// One field of a data set's current record: its name, kind and size from the table file, and its
// value read and assigned as text or as a value. Assignment checks the value against the field's
// kind and size and refuses it with a German message before anything reaches the file.
#pragma once

#include <QString>
#include <QVariant>

class TDataSet;

namespace engine {
struct FieldDef;
struct Value;
} // namespace engine

enum TFieldType {
    ftString,
    ftMemo,
    ftSmallint,
    ftInteger,
    ftLargeint,
    ftFloat,
    ftBCD, // a number of arbitrary precision, kept as its exact decimal text
    ftBoolean,
    ftDate,
    ftTime,
    ftDateTime,
    ftBlob,
};

class TField
{
public:
    TField(TDataSet *dataSet, int index, const engine::FieldDef &definition);

    QString FieldName() const { return m_name; }
    TFieldType DataType() const { return m_type; }
    // Characters for string fields; 0 where there is no limit.
    int Size() const { return m_size; }
    bool Required() const { return m_required; }
    bool ReadOnly() const { return m_readOnly; }
    int Index() const { return m_index; }
    TDataSet *DataSet() const { return m_dataSet; }

    bool IsNull() const;
    QVariant Value() const;
    void SetValue(const QVariant &value);
    // The value as a person reads and types it: a real or a decimal with a decimal comma (no
    // thousands points, so that what is shown can be typed back), booleans as Wahr and Falsch.
    QString AsString() const;
    // Takes the text as a person types it; a number in another form (a point in it) is refused.
    void SetAsString(const QString &text);
    // A value of this field as PeekRecord gives it, as AsString would show it.
    QString DisplayText(const QVariant &value) const;
    // The value as stored, for a writer of files: the bytes of a text or binary value, a
    // number's text as SQLite writes it; empty for NULL.
    QByteArray AsBytes() const;
    qint64 AsInteger() const;
    void SetAsInteger(qint64 value);
    double AsFloat() const;
    void SetAsFloat(double value);
    void Clear();

private:
    const engine::Value &stored() const;
    // The stored value's text as SQL writes it (a number with a point).
    QString storedText() const;
    QString textOf(const engine::Value &value) const;
    void assign(const engine::Value &value);
    // How a number is written in a text: as a person reads and types it (a decimal comma), or as
    // SQL, the files and other programs write it (a point).
    enum class NumberForm { Shown, Stored };
    // The value for a text, one parser for each kind of field; each throws EDatabaseError where
    // the field refuses the text.
    engine::Value parse(const QString &text, NumberForm form) const;
    engine::Value parseInteger(const QString &input, const QString &trimmed) const;
    engine::Value parseNumber(const QString &input, const QString &trimmed, NumberForm form) const;
    engine::Value parseBoolean(const QString &input, const QString &trimmed) const;
    engine::Value parseDate(const QString &input, const QString &trimmed) const;
    engine::Value parseTime(const QString &input, const QString &trimmed) const;
    engine::Value parseDateTime(const QString &input, const QString &trimmed) const;
    QString isoTimeOf(const QString &typed) const;
    engine::Value parseText(const QString &input) const;
    [[noreturn]] void refuse(const char *text, const QString &input) const;

    TDataSet *m_dataSet;
    int m_index;
    QString m_name;
    TFieldType m_type;
    int m_size;
    bool m_zoned; // a time or moment with its offset from UTC
    bool m_required;
    bool m_readOnly;
    qint64 m_minimum; // for the integer kinds
    qint64 m_maximum;
};
