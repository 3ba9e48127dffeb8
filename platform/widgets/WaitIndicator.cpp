// WaitIndicator: the wait cursor, painting during an engine call, Escape, and dropped input.
#include "WaitIndicator.h"

#include "TApplication.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QShortcutEvent>
#include <QTimer>
#include <QWidget>

WaitIndicator::WaitIndicator(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("WaitIndicator"));
}

WaitIndicator::~WaitIndicator()
{
    hide();
    delete m_window;
}

bool WaitIndicator::Waiting(qint64 elapsedMs)
{
    if (elapsedMs < PaintAfterMs || m_paused)
        return m_stop;
    if (!m_shown)
        show();
    if (!m_cursor && elapsedMs >= CursorAfterMs) {
        m_cursor = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    if ((elapsedMs >= WindowAfterMs || !m_explained.isEmpty()) && (!m_window || !m_window->isVisible()))
        showWaitWindow();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return m_stop;
}

void WaitIndicator::Paused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (!m_shown)
        return;
    // The call's own dialog takes input and shows the normal cursor while it is up.
    if (paused)
        giveInputBack();
    else
        takeInput();
}

void WaitIndicator::Ended(qint64 heldMs)
{
    const bool wasShown = m_shown;
    hide();
    m_stop = false;
    m_paused = false;
    if (heldMs >= PaintAfterMs)
        drain();
    if (wasShown)
        Rested();
}

void WaitIndicator::Rested()
{
    // What could not be painted during the wait (a grid's rows not read yet) is painted now.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            window->update();
    }
}

void WaitIndicator::Explains(const QString &what)
{
    m_explained = what;
    if (m_window) {
        m_window->hide();
        m_window->setText(waitText());
    }
}

QString WaitIndicator::waitText() const
{
    return (m_explained.isEmpty() ? QStringLiteral("Bitte warten …") : m_explained) + QStringLiteral(" (Esc bricht ab)");
}

void WaitIndicator::showWaitWindow()
{
    // A wait that says what it waits for says it over the program's windows too.
    if (m_explained.isEmpty()) {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window != m_window && window->isVisible())
                return;
        }
    }
    if (!m_window) {
        m_window = new QLabel(waitText());
        m_window->setObjectName(QStringLiteral("WaitWindow"));
        m_window->setWindowTitle(Application ? Application->Title() : QString());
        m_window->setMargin(16);
        m_window->setAttribute(Qt::WA_QuitOnClose, false);
    }
    m_window->adjustSize();
    // Over the window that the person acted in, where one is shown; else amid the screen.
    if (const QWidget *active = QApplication::activeWindow(); active && active != m_window)
        m_window->move(active->frameGeometry().center() - m_window->rect().center());
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        m_window->move(screen->availableGeometry().center() - m_window->rect().center());
    // Over the program's windows it takes nothing from them: input is dropped during the wait,
    // and the window that had the focus has it after.
    m_window->setAttribute(Qt::WA_ShowWithoutActivating, !m_explained.isEmpty());
    m_window->show();
    m_window->raise();
    if (m_explained.isEmpty())
        m_window->activateWindow();
}

void WaitIndicator::drain()
{
    // The windows' own queue ends with what came in during the call: a timer after it fires once
    // that has been delivered, to the filter.
    if (!m_drained) {
        m_drained = new QTimer(this);
        m_drained->setSingleShot(true);
        connect(m_drained, &QTimer::timeout, this, [this] {
            if (!m_shown || m_paused)
                qApp->removeEventFilter(this);
        });
    }
    qApp->installEventFilter(this);
    m_drained->start(DrainMs);
}

void WaitIndicator::show()
{
    m_shown = true;
    takeInput();
    CancelMouseCapture();
}

void WaitIndicator::takeInput()
{
    if (m_cursor)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    qApp->installEventFilter(this);
}

void WaitIndicator::giveInputBack()
{
    qApp->removeEventFilter(this);
    if (m_cursor)
        QApplication::restoreOverrideCursor();
}

void WaitIndicator::hide()
{
    if (m_window)
        m_window->hide();
    if (!m_shown)
        return;
    m_shown = false;
    if (!m_paused)
        giveInputBack();
    m_cursor = false;
}

bool WaitIndicator::eventFilter(QObject *watched, QEvent *event)
{
    // Escape pressed during a held call stopped nothing then, and stops nothing after it.
    const bool hearsEscape = m_shown;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (hearsEscape && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            m_stop = true;
        return true;
    case QEvent::ShortcutOverride:
        // Taken as the focus widget's own key, so that no shortcut (a window's Escape) catches
        // it before the key press comes here.
        if (hearsEscape && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            m_stop = true;
        event->accept();
        return true;
    case QEvent::Shortcut:
        if (hearsEscape && static_cast<QShortcutEvent *>(event)->key() == QKeySequence(Qt::Key_Escape))
            m_stop = true;
        return true;
    // Releases pass: they end a press made before the wait (a scroll bar's drag), and a button
    // let go of at the wait's start no longer clicks on them.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
        return true;
    case QEvent::Close:
        // The close box: the window stays until the call is over (Escape ends it).
        return event->spontaneous();
    default:
        return QObject::eventFilter(watched, event);
    }
}
