// The data-bound edit: shows its field of the data set's current record. Typing into it puts a
// browsing data set into edit state; what was typed goes to the field when the edit is left or
// the record is posted, and a value the field refuses goes to the error box with the focus kept.
// Escape brings back the field's value. Input is limited by the field's size.
#pragma once

#include "TFieldControl.h"

#include <QLineEdit>

class TDBEdit : public QLineEdit, public TFieldControl
{
    Q_OBJECT
    Q_PROPERTY(TDataSource *DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)

public:
    explicit TDBEdit(QWidget *parent);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showValue(const QString &value);
    void pasteFitting();
};
