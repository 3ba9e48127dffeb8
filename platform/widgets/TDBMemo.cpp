// TDBMemo: a plain text edit on a field control.
#include "TDBMemo.h"

#include "PlainText.h"
#include "Waits.h"

#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QScrollBar>

#include <algorithm>

TDBMemo::TDBMemo(QWidget *parent)
    : QPlainTextEdit(parent)
    , TFieldControl(
          this, [this] { return m_typed ? shownText() : m_accepted; },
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
    m_typed = false;
    const bool focused = hasFocus();
    const int position = textCursor().position();
    const int scrolled = verticalScrollBar()->value();
    m_restoring = true;
    m_joined = false;
    QString cut;
    if (value.size() > LargeText || document()->characterCount() > LargeText) {
        cut = showInNewDocument(value);
    } else {
        cut = withLongLinesCut(value);
        setPlainText(cut.isNull() ? value : cut);
    }
    m_restoring = false;
    // A value with a line too long to show is shown cut, read-only, and copied whole.
    ShowsCut(cut.isNull() ? QString() : value);
    if (!focused)
        return;
    QTextCursor after(document());
    after.setPosition(std::min(position, document()->characterCount() - 1));
    setTextCursor(after);
    verticalScrollBar()->setValue(scrolled);
}

// Tens of megabytes of text take Qt a second or more to go into a document, and as long again to
// leave it: a large value gets a document of its own, made on a thread of its own while the
// windows paint, and a large document replaced goes the same way. What the memo showed goes at
// once: meanwhile the record's other fields show the new record, and the memo shows nothing of the
// old one.
QString TDBMemo::showInNewDocument(const QString &value)
{
    const QTextDocument *shown = document();
    auto make = [font = shown->defaultFont(), option = shown->defaultTextOption(),
                 margin = shown->documentMargin()](const QString &text) {
        auto *document = new QTextDocument;
        document->setDocumentLayout(new QPlainTextDocumentLayout(document));
        document->setDefaultFont(font);
        document->setDefaultTextOption(option);
        document->setDocumentMargin(margin);
        document->setUndoRedoEnabled(false);
        document->setPlainText(text);
        document->setUndoRedoEnabled(true);
        // Each line's layout is made here too: the text edit makes the missing ones when it
        // takes the document.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            block.layout();
        return document;
    };
    replaceDocument(make(QString()));
    if (value.size() <= LargeText) {
        const QString cut = withLongLinesCut(value);
        setPlainText(cut.isNull() ? value : cut);
        return cut;
    }
    QTextDocument *made = nullptr;
    QString cut;
    bool joined = false;
    // Made without a thread of its own, so that this thread can take it over.
    RunOffWindowsThread([&] {
        cut = withLongLinesCut(value);
        const QString &shown = cut.isNull() ? value : cut;
        const QString lines = joinedLines(shown);
        joined = !lines.isNull();
        made = make(joined ? lines : shown);
        made->moveToThread(nullptr);
    });
    made->moveToThread(thread());
    replaceDocument(made);
    m_joined = joined;
    return cut;
}

QString TDBMemo::withLongLinesCut(const QString &text)
{
    QString cut;
    bool any = false;
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), from);
        if (end < 0)
            end = text.size();
        if (end - from > LongestShownLine) {
            if (!any)
                cut = text.left(from);
            any = true;
            cut += StartOf(text.mid(from, end - from), LongestShownLine);
        } else if (any) {
            cut += QStringView(text).mid(from, end - from);
        }
        if (any && end < text.size())
            cut += QLatin1Char('\n');
        from = end + 1;
    }
    return any ? cut : QString();
}

QString TDBMemo::joinedLines(const QString &text)
{
    if (text.contains(QChar::LineSeparator))
        return QString();
    QString joined = text;
    QChar *at = joined.data();
    int lines = 0;
    for (qsizetype i = 0; i < joined.size(); ++i) {
        if (at[i] == QLatin1Char('\n') && ++lines % JoinedLines != 0)
            at[i] = QChar::LineSeparator;
    }
    return joined;
}

QString TDBMemo::shownText() const
{
    QString text = PlainTextOf(*document());
    if (m_joined)
        text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

void TDBMemo::replaceDocument(QTextDocument *document)
{
    QTextDocument *old = this->document();
    document->setParent(this);
    // The first document belongs to the text edit, which deletes it; the later ones are ours.
    const bool ours = old->parent() == this;
    setDocument(document);
    if (!ours)
        return;
    if (old->characterCount() <= LargeText) {
        delete old;
        return;
    }
    old->setParent(nullptr);
    old->moveToThread(nullptr);
    RunOffWindowsThread([old] { delete old; });
}

// An edit that would take the text past the typing limit is taken back whole, once: nothing is
// cut, and taking it back does not count as an edit. Without a limit the text is not read here:
// a key in a memo of megabytes costs no copy of them.
void TDBMemo::edited()
{
    if (m_restoring)
        return;
    const int limit = TypingLimit();
    if (limit > 0) {
        const QString text = shownText();
        if (TFieldDataLink::CharacterCount(text) > limit) {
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
    } else {
        m_typed = true;
    }
    Edited();
}

void TDBMemo::keyPressEvent(QKeyEvent *event)
{
    if (CopyWhole(event))
        return;
    if (!Escape(event))
        QPlainTextEdit::keyPressEvent(event);
}

void TDBMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    FocusLeft(event);
}
