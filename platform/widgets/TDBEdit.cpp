// TDBEdit: a line edit on a field data link.
#include "TDBEdit.h"

#include "TApplication.h"

#include <limits>

#include <QKeyEvent>
#include <QValidator>

namespace {

// Refuses an edit that would take the text past the link's typing limit; a value shown longer
// than that is neither cut nor refused until it grows.
class TypingLimitValidator : public QValidator
{
public:
    TypingLimitValidator(QObject *parent, std::function<int()> limit) : QValidator(parent), m_limit(std::move(limit)) {}

    State validate(QString &input, int &) const override
    {
        const int limit = m_limit();
        return limit > 0 && TFieldDataLink::CharacterCount(input) > limit ? Invalid : Acceptable;
    }

private:
    std::function<int()> m_limit;
};

} // namespace

TDBEdit::TDBEdit(QWidget *parent)
    : QLineEdit(parent)
    , m_link([this] { return text(); }, [this](const QString &value) { setText(value); }, [this] { fieldChanged(); })
{
    setFocusPolicy(Qt::StrongFocus);
    // The control never cuts a value: the limit is the validator's, counted in characters.
    QLineEdit::setMaxLength(std::numeric_limits<int>::max());
    setValidator(new TypingLimitValidator(this, [this] { return m_link.TypingLimit(m_maxLength); }));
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
