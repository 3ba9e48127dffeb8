// TFieldDataLink: a control's text kept in step with its field.
#include "TFieldDataLink.h"

#include "DBErrors.h"
#include "TApplication.h"

#include <algorithm>

TFieldDataLink::TFieldDataLink(std::function<QString()> text, std::function<void(const QString &)> setText,
                               std::function<void()> changed)
    : m_text(std::move(text))
    , m_setText(std::move(setText))
    , m_changed(std::move(changed))
{
}

bool TFieldDataLink::Shown(bool active) const
{
    return SeenByThePerson(m_control, active);
}

// The control is being destroyed: nothing may call back into it any more.
TFieldDataLink::~TFieldDataLink()
{
    m_setText = nullptr;
    m_changed = nullptr;
    SetDataSource(nullptr);
}

void TFieldDataLink::SetFieldName(const QString &name)
{
    m_fieldName = name;
    Reset();
}

TField *TFieldDataLink::Field() const
{
    return Active() && !m_fieldName.isEmpty() ? DataSet()->FindField(m_fieldName) : nullptr;
}

bool TFieldDataLink::CanModify() const
{
    TField *field = Field();
    return field && DataSet()->CanModify() && !field->ReadOnly() && !DataSet()->RecordTooLarge();
}

// A control whose field the opened data set does not have says so once, at the open; it stays
// empty and the other controls work. The box is shown here, not thrown, so that every other
// control still hears of the open.
void TFieldDataLink::ActiveChanged()
{
    Reset();
    if (Active() && !m_fieldName.isEmpty() && !Field() && Application)
        Application->HandleException(
            std::make_exception_ptr(EDatabaseError(QStringLiteral("Feld '%1' nicht gefunden").arg(m_fieldName))));
}

// The control is given the value only where it shows another text: what the person sees, and
// where the cursor stands in it, stays as it is while the value does.
void TFieldDataLink::Reset()
{
    if (!m_setText || m_entering)
        return;
    TField *field = Field();
    const QString value = field ? field->AsString() : QString();
    m_shown = value;
    m_shownLength = -1;
    if (m_text() != value) {
        m_resetting = true;
        m_setText(value);
        m_resetting = false;
    }
    m_modified = false;
    if (m_changed)
        m_changed();
}

void TFieldDataLink::RecordChanged(TField *field)
{
    if (field == Field() && !m_modified)
        Reset();
}

void TFieldDataLink::StateChanged()
{
    if (DataSet() && DataSet()->State() == dsBrowse)
        Reset();
}

// The first key of an edit puts the record into edit state around what was typed: this control
// keeps its text, its cursor and its undo history through it (an empty data set inserts, and the
// new record's empty value is not shown here over the key). Where the record cannot be edited,
// the control shows the field's value again.
void TFieldDataLink::Edited()
{
    if (m_resetting || !Field())
        return;
    if (DataSet()->State() == dsBrowse) {
        m_entering = true;
        try {
            DataSet()->Edit();
        } catch (...) {
            m_entering = false;
            Reset();
            throw;
        }
        m_entering = false;
    }
    m_modified = true;
}

void TFieldDataLink::UpdateRecord()
{
    TField *field = Field();
    if (!m_modified || !field)
        return;
    field->SetAsString(m_text());
    m_modified = false;
}

int TFieldDataLink::CharacterCount(const QString &text)
{
    const QStringView units(text);
    return int(units.size() - std::count_if(units.begin(), units.end(), [](QChar c) { return c.isLowSurrogate(); }));
}

int TFieldDataLink::TypingLimit(int maxLength) const
{
    TField *field = Field();
    const int size = field ? field->Size() : 0;
    int limit = size;
    if (maxLength > 0)
        limit = size > 0 ? std::min(size, maxLength) : maxLength;
    if (limit <= 0)
        return 0;
    // Counted when first needed: a value of megabytes shown where nothing limits typing is never
    // counted.
    if (m_shownLength < 0)
        m_shownLength = CharacterCount(m_shown);
    return std::max(limit, m_shownLength);
}
