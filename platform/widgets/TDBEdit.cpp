// TDBEdit: a line edit on a field control, with a validator that limits typing.
#include "TDBEdit.h"

#include <algorithm>
#include <limits>

#include <QKeyEvent>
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

// A value that comes while the person works in the edit (the record posted, or followed) leaves
// the cursor and the selection where they were, as far as the new text reaches.
void TDBEdit::showValue(const QString &value)
{
    if (!hasFocus()) {
        setText(value);
        return;
    }
    const int position = cursorPosition();
    const int anchor = !hasSelectedText() ? position
                       : position == selectionStart() ? selectionEnd()
                                                      : selectionStart();
    setText(value);
    const int length = int(value.size());
    setCursorPosition(std::min(anchor, length));
    cursorForward(true, std::min(position, length) - std::min(anchor, length));
}

void TDBEdit::keyPressEvent(QKeyEvent *event)
{
    if (Escape(event)) {
        selectAll();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    FocusLeft(event, [this] { selectAll(); });
}
