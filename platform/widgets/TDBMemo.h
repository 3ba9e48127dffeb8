// The data-bound memo: the same as the data-bound edit, over several lines.
#pragma once

#include "TFieldControl.h"

#include <QPlainTextEdit>

class TDBMemo : public QPlainTextEdit
{
    Q_OBJECT
    Q_PROPERTY(TDataSource *DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)

public:
    explicit TDBMemo(QWidget *parent);

    TDataSource *DataSource() const { return m_control.Link().DataSource(); }
    void SetDataSource(TDataSource *source) { m_control.Link().SetDataSource(source); }
    QString DataField() const { return m_control.Link().FieldName(); }
    void SetDataField(const QString &name) { m_control.Link().SetFieldName(name); }
    // 0: the field's own size limits input.
    int MaxLength() const { return m_control.MaxLength(); }
    void SetMaxLength(int length) { m_control.SetMaxLength(length); }
    TField *Field() const { return m_control.Link().Field(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void edited();

    QString m_accepted; // the text as last shown or accepted
    bool m_restoring = false;
    TFieldControl m_control;
};
