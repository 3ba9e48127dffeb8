// TMemo: lines as the document's blocks.
#include "TMemo.h"

#include "PlainText.h"

#include <QTextBlock>
#include <QTextCursor>

TMemo::TMemo(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &TMemo::OnChange);
}

QStringList TMemo::Lines() const
{
    const QString text = PlainTextOf(*document());
    // An empty memo has no lines; a last line break does not start another.
    if (text.isEmpty())
        return {};
    // "a\nb\n" splits into "a", "b" and an empty part, which is dropped. A lone line break still
    // counts as one empty line.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TMemo::SetLines(const QStringList &lines)
{
    setPlainText(lines.join(QLatin1Char('\n')));
}

void TMemo::SetLine(int index, const QString &text)
{
    QStringList lines = Lines();
    // index must not be negative. Past the end, empty lines fill the gap, so an empty text there
    // already matches and changes nothing.
    while (lines.size() <= index)
        lines.append(QString());
    if (lines.at(index) == text)
        return;
    const QTextBlock block = document()->findBlockByNumber(index);
    // Replacing one block leaves the rest of the document and its undo history alone. After a last
    // line break there is a block that Lines() does not count; that case sets the whole text anew.
    if (block.isValid() && index < Lines().size()) {
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(text);
        return;
    }
    lines[index] = text;
    SetLines(lines);
}
