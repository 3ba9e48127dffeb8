// The data-bound edit: shows its field of the data set's current record. Typing into it puts a
// browsing data set into edit state; what was typed goes to the field when the edit is left or
// the record is posted, and a value the field refuses goes to the error box with the focus kept.
// Escape brings back the field's value. Input is limited by the field's size.
#pragma once

#include "TFieldDataLink.h"

#include <QLineEdit>

class TDBEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(TDataSource *DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)

public:
    explicit TDBEdit(QWidget *parent);

    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource *source) { m_link.SetDataSource(source); }
    QString DataField() const { return m_link.FieldName(); }
    void SetDataField(const QString &name) { m_link.SetFieldName(name); }
    // 0: the field's own size limits input.
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int length);
    TField *Field() const { return m_link.Field(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void fieldChanged();

    int m_maxLength = 0;
    TFieldDataLink m_link;
};
