// TDBMemo: a plain text edit on a field data link.
#include "TDBMemo.h"

#include "TApplication.h"

#include <QKeyEvent>

TDBMemo::TDBMemo(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_link([this] { return toPlainText(); },
             [this](const QString &value) {
                 m_accepted = value;
                 setPlainText(value);
             },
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

// An edit that would take the text past the typing limit is taken back whole, once: nothing is
// cut, and taking it back does not count as an edit.
void TDBMemo::edited()
{
    if (m_restoring)
        return;
    const QString text = toPlainText();
    const int limit = m_link.TypingLimit(m_maxLength);
    if (limit > 0 && TFieldDataLink::CharacterCount(text) > limit) {
        const int position = std::min(m_accepted.size(), qsizetype(textCursor().position()));
        m_restoring = true;
        setPlainText(m_accepted);
        QTextCursor cursor = textCursor();
        cursor.setPosition(int(std::min(qsizetype(position), m_accepted.size())));
        setTextCursor(cursor);
        m_restoring = false;
        return;
    }
    m_accepted = text;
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
    // The text is checked when the focus moves on within the window, not when a box or another
    // window takes it (the box would otherwise check it again, and show itself twice).
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    try {
        m_link.UpdateRecord();
    } catch (...) {
        setFocus(Qt::OtherFocusReason);
        Application->HandleException();
    }
}
