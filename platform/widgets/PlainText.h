// The text of a plain text edit's document as it holds it. QPlainTextEdit::toPlainText() gives
// the text as it looks: a non-breaking space becomes a space, a line separator a line break, so
// that a memo posted after a key would change characters the person never touched.
#pragma once

#include <QString>

class QTextDocument;

// Every character as it is, the breaks between the document's blocks as '\n'.
QString PlainTextOf(const QTextDocument &document);
