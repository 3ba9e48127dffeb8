// TDBMemo: a plain text edit on a field control.
#include "TDBMemo.h"

#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>

TDBMemo::TDBMemo(QWidget *parent)
    : QPlainTextEdit(parent)
    , TFieldControl(
          this, [this] { return toPlainText(); },
          [this](const QString &value) { showValue(value); },
          [this](bool readOnly) { setReadOnly(readOnly); })
{
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { edited(); });
    Link().Reset();
}

// A value that comes while the person works in the memo (the record posted or followed, another
// record reached by the keys) leaves the cursor and the part in view where they were, as far as the
// new text reaches. A selection is not carried over to a new text, where the next key would replace
// it unseen.
void TDBMemo::showValue(const QString &value)
{
    m_accepted = value;
    if (!hasFocus()) {
        setPlainText(value);
        return;
    }
    const int position = textCursor().position();
    const int scrolled = verticalScrollBar()->value();
    setPlainText(value);
    QTextCursor after(document());
    after.setPosition(std::min(position, int(value.size())));
    setTextCursor(after);
    verticalScrollBar()->setValue(scrolled);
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
