// TDBMemo: the memo's text kept in step with its field.
#include "TDBMemo.h"

#include "TApplication.h"

#include <QKeyEvent>

TDBMemo::TDBMemo(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        try {
            edited();
        } catch (...) {
            Application->HandleException();
        }
    });
    refresh();
}

void TDBMemo::SetDataField(const QString &name)
{
    m_dataField = name;
    refresh();
}

TField *TDBMemo::Field() const
{
    return Active() && !m_dataField.isEmpty() ? DataSet()->FindField(m_dataField) : nullptr;
}

void TDBMemo::refresh()
{
    TField *field = Field();
    m_refreshing = true;
    setPlainText(field ? field->AsString() : QString());
    m_refreshing = false;
    m_modified = false;
    setReadOnly(!field || !DataSet()->CanModify() || field->ReadOnly());
}

void TDBMemo::RecordChanged(TField *field)
{
    if (field == Field() && !m_modified)
        refresh();
}

void TDBMemo::StateChanged()
{
    if (DataSet() && DataSet()->State() == dsBrowse)
        refresh();
}

void TDBMemo::edited()
{
    if (m_refreshing)
        return;
    TField *field = Field();
    if (!field)
        return;
    const int limit = m_maxLength > 0 ? m_maxLength : field->Size();
    if (limit > 0 && toPlainText().size() > limit) {
        QTextCursor cursor = textCursor();
        cursor.deletePreviousChar();
        return;
    }
    if (DataSet()->State() == dsBrowse) {
        const QString typed = toPlainText();
        const QTextCursor cursor = textCursor();
        DataSet()->Edit();
        m_refreshing = true;
        setPlainText(typed);
        setTextCursor(cursor);
        m_refreshing = false;
    }
    m_modified = true;
}

void TDBMemo::UpdateRecord()
{
    TField *field = Field();
    if (!m_modified || !field)
        return;
    field->SetAsString(toPlainText());
    m_modified = false;
}

void TDBMemo::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_modified) {
        refresh();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TDBMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    try {
        UpdateRecord();
    } catch (...) {
        setFocus(Qt::OtherFocusReason);
        Application->HandleException();
    }
}
