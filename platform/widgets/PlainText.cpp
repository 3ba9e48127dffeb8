/*
 * Copies the raw text, turning only block separators into newlines.
 */
#include "PlainText.h"

#include <QTextDocument>

QString PlainTextOf(const QTextDocument &document)
{
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}
