// TDBEdit: a line edit on a field control, with a validator that limits typing.
#include "TDBEdit.h"

#include <algorithm>
#include <limits>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTextBoundaryFinder>
#include <QValidator>

namespace {

// What typing may lead to: the text within the link's typing limit (a value shown longer than
// that is neither cut nor refused until it grows). What was typed or pasted past the limit is cut
// from its end, where the cursor stands, as in any edit of a limited length: a key at the limit
// does nothing, a long paste goes in as far as it fits. Every other key shows as typed, in a
// number field too: the field's check refuses a text that is no number with a box naming the
// field, where a key dropped without a word would make another number of it (1,5 as 15).
class TypingValidator : public QValidator
{
public:
    TypingValidator(QObject *parent, std::function<int()> limit) : QValidator(parent), m_limit(std::move(limit)) {}

    State validate(QString &input, int &position) const override
    {
        const int limit = m_limit();
        int over = limit > 0 ? TFieldDataLink::CharacterCount(input) - limit : 0;
        int cut = position;
        for (; over > 0 && cut > 0; --over) {
            --cut;
            if (cut > 0 && input.at(cut).isLowSurrogate() && input.at(cut - 1).isHighSurrogate())
                --cut;
        }
        if (over > 0)
            return Invalid;
        input.remove(cut, position - cut);
        position = cut;
        return Acceptable;
    }

private:
    std::function<int()> m_limit;
};

} // namespace

TDBEdit::TDBEdit(QWidget *parent)
    : QLineEdit(parent)
    , TFieldControl(
          this, [this] { return text(); }, [this](const QString &value) { showValue(value); },
          [this](bool readOnly) { setReadOnly(readOnly); })
{
    // The control never cuts a value: the limit is the validator's, counted in characters.
    QLineEdit::setMaxLength(std::numeric_limits<int>::max());
    setValidator(new TypingValidator(this, [this] { return TypingLimit(); }));
    connect(this, &QLineEdit::textEdited, this, [this] { Edited(); });
    Link().Reset();
}

// A value that comes while the person works in the edit (the record posted or followed, another
// record reached by the keys) leaves the cursor where it stood, as far as the new text reaches. A
// selection is not carried over to a new text, where the next key would replace it unseen.
//
// A value longer than a line can show is shown by its start, read-only (see LongestShownLine);
// the field keeps the whole value, a post stores it unchanged, and Ctrl+C copies it whole.
void TDBEdit::showValue(const QString &value)
{
    if (value.size() > LongestShownLine) {
        setText(StartOf(value, LongestShownLine));
        setCursorPosition(0);
        ShowsCut(value);
        return;
    }
    ShowsCut(QString());
    if (!hasFocus()) {
        setText(value);
        return;
    }
    const int position = cursorPosition();
    setText(value);
    setCursorPosition(std::min(position, int(value.size())));
}

namespace {

// The longest start of text of at most room characters (code points) that ends between two
// characters as a person sees them: a flag or a letter with its accent is taken whole or not at all.
QString fittingStart(const QString &text, int room)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype fits = 0;
    int counted = 0;
    for (qsizetype at = graphemes.toNextBoundary(); at >= 0; at = graphemes.toNextBoundary()) {
        counted += TFieldDataLink::CharacterCount(text.mid(fits, at - fits));
        if (counted > room)
            break;
        fits = at;
    }
    return text.left(fits);
}

} // namespace

// Ctrl+V: the clipboard's text on one line (a line break or a tab would be stored unseen), as far
// as it fits the field, as one step that Ctrl+Z takes back.
void TDBEdit::pasteFitting()
{
    QString pasted = QGuiApplication::clipboard()->text();
    pasted.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (const QChar c : {QLatin1Char('\n'), QLatin1Char('\r'), QLatin1Char('\t')})
        pasted.replace(c, QLatin1Char(' '));
    const int limit = TypingLimit();
    if (limit > 0) {
        const int kept = TFieldDataLink::CharacterCount(text()) - TFieldDataLink::CharacterCount(selectedText());
        pasted = fittingStart(pasted, std::max(limit - kept, 0));
    }
    const QString before = text();
    // A step of the cursor there and back ends the undo step of what was typed before, so that
    // Ctrl+Z takes back the paste alone (a selection to replace has ended it already).
    if (!hasSelectedText() && !before.isEmpty()) {
        const int position = cursorPosition();
        setCursorPosition(position > 0 ? position - 1 : 1);
        setCursorPosition(position);
    }
    insert(pasted);
    if (text() != before)
        Edited();
}

void TDBEdit::keyPressEvent(QKeyEvent *event)
{
    if (CopyWhole(event))
        return;
    if (Escape(event)) {
        selectAll();
        return;
    }
    if (event->matches(QKeySequence::Paste) && !isReadOnly()) {
        event->accept();
        pasteFitting();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    FocusLeft(event, [this] { selectAll(); });
}
