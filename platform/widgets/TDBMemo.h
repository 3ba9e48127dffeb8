// The data-bound memo: the same as the data-bound edit, over several lines.
#pragma once

#include "TDataSource.h"

#include <QPlainTextEdit>

class TDBMemo : public QPlainTextEdit, private TDataLink
{
    Q_OBJECT
    Q_PROPERTY(TDataSource *DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)

public:
    explicit TDBMemo(QWidget *parent);

    TDataSource *DataSource() const { return TDataLink::DataSource(); }
    void SetDataSource(TDataSource *source) { TDataLink::SetDataSource(source); }
    QString DataField() const { return m_dataField; }
    void SetDataField(const QString &name);
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int length) { m_maxLength = std::max(0, length); }
    TField *Field() const;

    void UpdateRecord();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void ActiveChanged() override { refresh(); }
    void DataSetChanged() override { refresh(); }
    void RecordChanged(TField *field) override;
    void StateChanged() override;
    void UpdateData() override { UpdateRecord(); }
    void refresh();
    void edited();

    QString m_dataField;
    int m_maxLength = 0;
    bool m_modified = false;
    bool m_refreshing = false;
};
