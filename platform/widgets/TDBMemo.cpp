// TDBMemo: a plain text edit on a field data link.
#include "TDBMemo.h"

#include "TApplication.h"

#include <QKeyEvent>

TDBMemo::TDBMemo(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_link([this] { return toPlainText(); }, [this](const QString &value) { setPlainText(value); },
             [this] { setReadOnly(!m_link.CanModify()); })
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
    m_link.Reset();
}

// Text beyond the field's size is cut off as it is typed.
void TDBMemo::edited()
{
    TField *field = Field();
    const int limit = m_maxLength > 0 ? m_maxLength : field ? field->Size() : 0;
    if (limit > 0 && toPlainText().size() > limit) {
        textCursor().deletePreviousChar();
        return;
    }
    m_link.Edited();
}

void TDBMemo::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_link.Modified()) {
        m_link.Reset();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TDBMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    try {
        m_link.UpdateRecord();
    } catch (...) {
        setFocus(Qt::OtherFocusReason);
        Application->HandleException();
    }
}
