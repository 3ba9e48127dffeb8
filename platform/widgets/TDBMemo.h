// The data-bound memo: the same as the data-bound edit, over several lines.
#pragma once

#include "TFieldDataLink.h"

#include <QPlainTextEdit>

class TDBMemo : public QPlainTextEdit
{
    Q_OBJECT
    Q_PROPERTY(TDataSource *DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)

public:
    explicit TDBMemo(QWidget *parent);

    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource *source) { m_link.SetDataSource(source); }
    QString DataField() const { return m_link.FieldName(); }
    void SetDataField(const QString &name) { m_link.SetFieldName(name); }
    // 0: the field's own size limits input.
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int length) { m_maxLength = std::max(0, length); }
    TField *Field() const { return m_link.Field(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void edited();

    int m_maxLength = 0;
    QString m_accepted; // the text as last shown or accepted
    bool m_restoring = false;
    TFieldDataLink m_link;
};
