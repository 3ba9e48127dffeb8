// TDBEdit: a line edit on a field control, with a validator that limits typing.
#include "TDBEdit.h"

#include <algorithm>
#include <limits>

#include <QKeyEvent>
#include <QRegularExpression>
#include <QValidator>

namespace {

// What typing may lead to: the text within the link's typing limit (a value shown longer than
// that is neither cut nor refused until it grows), and, for an integer field, only what can still
// become an integer (no letters, no second sign). A real or a decimal takes every key, so that a
// point or a second separator shows and the field's check refuses it with a box, rather than a key
// dropped without a word making another number of it. The full check stays at the post.
class TypingValidator : public QValidator
{
public:
    TypingValidator(QObject *parent, std::function<int()> limit, std::function<TField *()> field)
        : QValidator(parent), m_limit(std::move(limit)), m_field(std::move(field))
    {
    }

    State validate(QString &input, int &) const override
    {
        const int limit = m_limit();
        if (limit > 0 && TFieldDataLink::CharacterCount(input) > limit)
            return Invalid;
        const TField *field = m_field();
        return !field || canBecomeNumber(field->DataType(), input.trimmed()) ? Acceptable : Invalid;
    }

private:
    static bool canBecomeNumber(TFieldType type, const QString &text)
    {
        static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]*$"));
        switch (type) {
        case ftSmallint:
        case ftInteger:
        case ftLargeint:
            return integer.match(text).hasMatch();
        default:
            return true;
        }
    }

    std::function<int()> m_limit;
    std::function<TField *()> m_field;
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
    setValidator(new TypingValidator(
        this, [this] { return TypingLimit(); }, [this] { return Link().Field(); }));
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
