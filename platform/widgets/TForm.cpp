// TForm: frame geometry, showing and closing, and creation from stored settings.
#include "TForm.h"

#include "FormLoader.h"
#include "TApplication.h"

#include <QCloseEvent>
#include <QScreen>

#include <algorithm>

TForm::TForm(const QString &unitName)
    : QWidget(nullptr)
    , m_unitName(unitName)
{
    // Closing only hides the window, so the same object can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

QString TForm::SettingsPath() const
{
    return QStringLiteral(":/forms/%1.json").arg(m_unitName);
}

void TForm::createFromSettings()
{
    FormLoader::load(this, SettingsPath());
    emit OnCreate();
}

void TForm::SetActiveControl(QWidget *control)
{
    m_activeControl = control;
    // Before the window is visible the control is only remembered, and showEvent gives it the
    // focus.
    if (control && isVisible())
        control->setFocus(Qt::OtherFocusReason);
}

void TForm::Show()
{
    // A minimised window stays minimised; a visible one only comes to the front.
    if (isVisible() && isMinimized())
        return;
    show();
    raise();
    activateWindow();
}

void TForm::showEvent(QShowEvent *event)
{
    // Only the first showing centres the window; later it stays where it was moved. Width()
    // includes the frame: a client width of 792 counts as 800, which on a screen 1920 wide
    // starting at 0 gives a left edge of 560. A window larger than the screen would get a negative
    // position and starts at 0 instead.
    if (!m_shown && m_position == poScreenCenter) {
        if (const QScreen *screen = this->screen()) {
            const QRect area = screen->geometry();
            move(std::max(0, area.left() + (area.width() - Width()) / 2),
                 std::max(0, area.top() + (area.height() - Height()) / 2));
        }
    }
    m_shown = true;
    QWidget::showEvent(event);
    // A window shown again keeps the focus where it was.
    if (focusWidget())
        return;
    if (m_activeControl)
        m_activeControl->setFocus(Qt::ActiveWindowFocusReason);
    else if (m_firstTabStop)
        m_firstTabStop->setFocus(Qt::ActiveWindowFocusReason);
}

void TForm::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (Application && Application->MainForm() == this)
        Application->Terminate();
}
