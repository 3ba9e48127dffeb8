// TDBMemo: a plain text edit on a field control.
#include "TDBMemo.h"

#include <QKeyEvent>

TDBMemo::TDBMemo(QWidget *parent)
    : QPlainTextEdit(parent)
    , TFieldControl(
          this, [this] { return toPlainText(); },
          [this](const QString &value) {
              m_accepted = value;
              setPlainText(value);
          },
          [this](bool readOnly) { setReadOnly(readOnly); })
{
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { edited(); });
    Link().Reset();
}

// An edit that would take the text past the typing limit is taken back whole, once: nothing is
// cut, and taking it back does not count as an edit.
void TDBMemo::edited()
{
    if (m_restoring)
        return;
    const QString text = toPlainText();
    const int limit = TypingLimit();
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
    Edited();
}

void TDBMemo::keyPressEvent(QKeyEvent *event)
{
    if (!Escape(event))
        QPlainTextEdit::keyPressEvent(event);
}

void TDBMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    FocusLeft(event);
}
