// TDBEdit: the edit's text kept in step with its field.
#include "TDBEdit.h"

#include "TApplication.h"

#include <QKeyEvent>

TDBEdit::TDBEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QLineEdit::textEdited, this, [this] {
        try {
            edited();
        } catch (...) {
            Application->HandleException();
        }
    });
    refresh();
}

void TDBEdit::SetDataField(const QString &name)
{
    m_dataField = name;
    refresh();
}

void TDBEdit::SetMaxLength(int length)
{
    m_maxLength = std::max(0, length);
    refresh();
}

TField *TDBEdit::Field() const
{
    return Active() && !m_dataField.isEmpty() ? DataSet()->FindField(m_dataField) : nullptr;
}

void TDBEdit::refresh()
{
    TField *field = Field();
    m_refreshing = true;
    setText(field ? field->AsString() : QString());
    m_refreshing = false;
    m_modified = false;
    const int size = field && field->Size() > 0 ? field->Size() : 32767;
    setMaxLength(m_maxLength > 0 ? std::min(m_maxLength, size) : size);
    setReadOnly(!field || !DataSet()->CanModify() || field->ReadOnly());
}

void TDBEdit::RecordChanged(TField *field)
{
    if (field == Field() && !m_modified)
        refresh();
}

void TDBEdit::StateChanged()
{
    if (DataSet() && DataSet()->State() == dsBrowse)
        refresh();
}

// The first key typed into a browsing record starts editing it.
void TDBEdit::edited()
{
    if (m_refreshing)
        return;
    TField *field = Field();
    if (!field)
        return;
    if (DataSet()->State() == dsBrowse) {
        const QString typed = text();
        DataSet()->Edit();
        m_refreshing = true;
        setText(typed);
        m_refreshing = false;
    }
    m_modified = true;
}

void TDBEdit::UpdateRecord()
{
    TField *field = Field();
    if (!m_modified || !field)
        return;
    field->SetAsString(text());
    m_modified = false;
}

void TDBEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_modified) {
        refresh();
        selectAll();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    try {
        UpdateRecord();
    } catch (...) {
        setFocus(Qt::OtherFocusReason);
        selectAll();
        Application->HandleException();
    }
}
