// TDBEdit: a line edit on a field data link.
#include "TDBEdit.h"

#include "TApplication.h"

#include <QKeyEvent>

TDBEdit::TDBEdit(QWidget *parent)
    : QLineEdit(parent)
    , m_link([this] { return text(); }, [this](const QString &value) { setText(value); }, [this] { fieldChanged(); })
{
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QLineEdit::textEdited, this, [this] {
        try {
            m_link.Edited();
        } catch (...) {
            Application->HandleException();
        }
    });
    m_link.Reset();
}

void TDBEdit::SetMaxLength(int length)
{
    m_maxLength = std::max(0, length);
    fieldChanged();
}

void TDBEdit::fieldChanged()
{
    TField *field = Field();
    const int size = field && field->Size() > 0 ? field->Size() : 32767;
    setMaxLength(m_maxLength > 0 ? std::min(m_maxLength, size) : size);
    setReadOnly(!m_link.CanModify());
}

void TDBEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_link.Modified()) {
        m_link.Reset();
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
        m_link.UpdateRecord();
    } catch (...) {
        setFocus(Qt::OtherFocusReason);
        selectAll();
        Application->HandleException();
    }
}
