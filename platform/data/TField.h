// One field of a data set's current record: its name, kind and size from the table file, and its
// value read and assigned as text or as a value. Assignment checks the value against the field's
// kind and size and refuses it with a German message before anything reaches the file.
#pragma once

#include "FieldDef.h"
#include "Value.h"

#include <QString>
#include <QVariant>

class TDataSet;

enum TFieldType {
    ftString,
    ftMemo,
    ftSmallint,
    ftInteger,
    ftLargeint,
    ftFloat,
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
    int Size() const { return m_definition.size; }
    bool Required() const { return m_definition.required; }
    bool ReadOnly() const { return m_definition.readOnly; }
    int Index() const { return m_index; }
    TDataSet *DataSet() const { return m_dataSet; }

    bool IsNull() const;
    QVariant Value() const;
    void SetValue(const QVariant &value);
    QString AsString() const;
    void SetAsString(const QString &text);
    qint64 AsInteger() const;
    void SetAsInteger(qint64 value);
    double AsFloat() const;
    void SetAsFloat(double value);
    void Clear();

    // The engine value for text typed by a person; throws EDatabaseError where the field refuses it.
    engine::Value Parse(const QString &text) const;
    static QVariant toVariant(const engine::Value &value);

private:
    void assign(const engine::Value &value);

    TDataSet *m_dataSet;
    int m_index;
    engine::FieldDef m_definition;
    QString m_name;
    TFieldType m_type;
};
