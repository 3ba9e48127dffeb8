// TDBEdit: a line edit on a field data link.
#include "TDBEdit.h"

#include "TApplication.h"

#include <limits>

#include <QKeyEvent>
#include <QRegularExpression>
#include <QValidator>

namespace {

// What typing may lead to: the text within the link's typing limit (a value shown longer than
// that is neither cut nor refused until it grows), and, for a number field, only what can still
// become a number (no letters in an integer, no second sign). The full check stays at the post.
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
        static const QRegularExpression real(QStringLiteral("^[+-]?[0-9]*([.,][0-9]*)?([eE][+-]?[0-9]*)?$"));
        switch (type) {
        case ftSmallint:
        case ftInteger:
        case ftLargeint:
            return integer.match(text).hasMatch();
        case ftFloat:
            return real.match(text).hasMatch();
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
    , m_link([this] { return text(); }, [this](const QString &value) { setText(value); }, [this] { fieldChanged(); })
{
    setFocusPolicy(Qt::StrongFocus);
    // The control never cuts a value: the limit is the validator's, counted in characters.
    QLineEdit::setMaxLength(std::numeric_limits<int>::max());
    setValidator(new TypingValidator(
        this, [this] { return m_link.TypingLimit(m_maxLength); }, [this] { return m_link.Field(); }));
    connect(this, &QLineEdit::textEdited, this, [this] {
        try {
            m_link.Edited();
        } catch (...) {
            Application->HandleException();
        }
    });
    m_link.Reset();
}

void TDBEdit::SetMaxLength(int length)
{
    m_maxLength = std::max(0, length);
    fieldChanged();
}

void TDBEdit::fieldChanged()
{
    setReadOnly(!m_link.CanModify());
}

void TDBEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_link.Modified()) {
        m_link.Reset();
        selectAll();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // The text is checked when the focus moves on within the window, not when a box or another
    // window takes it (the box would otherwise check it again, and show itself twice).
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    try {
        m_link.UpdateRecord();
    } catch (...) {
        setFocus(Qt::OtherFocusReason);
        selectAll();
        Application->HandleException();
    }
}
