// TFieldControl: the shared behaviour of the one-field controls.
#include "TFieldControl.h"

#include "TApplication.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTextBoundaryFinder>
#include <QWidget>

#include <algorithm>

// While a value is shown cut, the link reads m_whole instead of the control's text, so it compares
// and stores the whole value and not the shortened one. m_link is the last member: it is built
// after the members its callbacks use and destroyed before them.
TFieldControl::TFieldControl(QWidget *control, std::function<QString()> text,
                             std::function<void(const QString &)> setText, std::function<void(bool)> setReadOnly)
    : m_control(control)
    , m_setReadOnly(std::move(setReadOnly))
    , m_link([this, text = std::move(text)] { return m_whole.isNull() ? text() : m_whole; }, std::move(setText),
             [this] { followReadOnly(); })
{
    m_control->setFocusPolicy(Qt::StrongFocus);
    m_link.SetControl(control);
}

void TFieldControl::Edited()
{
    guarded([this] { m_link.Edited(); });
}

bool TFieldControl::Escape(QKeyEvent *event)
{
    // With nothing changed the key is left unaccepted, so that Escape can still serve others.
    if (event->key() != Qt::Key_Escape || !m_link.Modified())
        return false;
    m_link.Reset();
    event->accept();
    return true;
}

void TFieldControl::FocusLeft(QFocusEvent *event, const std::function<void()> &refused)
{
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    guarded([this] { m_link.UpdateRecord(); },
            [this, &refused] {
                m_control->setFocus(Qt::OtherFocusReason);
                if (refused)
                    refused();
            });
}

QString TFieldControl::StartOf(const QString &text, qsizetype units)
{
    if (text.size() <= units)
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(units);
    // A cut inside a character moves back to its start: for "abcd" and an emoji of two units, a
    // limit of 5 gives "abcd…". The ellipsis comes on top of the limit. If the first character
    // alone is longer than the limit, only the ellipsis remains.
    const qsizetype end = graphemes.isAtBoundary() ? units : std::max<qsizetype>(0, graphemes.toPreviousBoundary());
    return text.left(end) + QChar(0x2026);
}

void TFieldControl::followReadOnly()
{
    m_setReadOnly(!m_link.CanModify() || !m_whole.isNull());
}

void TFieldControl::ShowsCut(const QString &whole)
{
    if (whole.isNull() && m_whole.isNull())
        return;
    // m_whole is set before followReadOnly, which reads it. The standard context menu would copy
    // the cut text, so it is off meanwhile.
    m_whole = whole;
    followReadOnly();
    m_control->setContextMenuPolicy(m_whole.isNull() ? Qt::DefaultContextMenu : Qt::NoContextMenu);
}

bool TFieldControl::CopyWhole(QKeyEvent *event) const
{
    if (m_whole.isNull() || !event->matches(QKeySequence::Copy))
        return false;
    // The whole value is copied whatever part of the shown text is selected.
    QGuiApplication::clipboard()->setText(m_whole);
    event->accept();
    return true;
}
