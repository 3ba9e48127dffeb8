// TApplication: window ownership, the message loop and the standard error box.
#include "TApplication.h"

#include <QAbstractButton>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "Databases.h"
#include "Exceptions.h"
#include "FormLoader.h"
#include "TForm.h"
#include "TPasswordDialog.h"
#include "TQtApplication.h"
#include "WaitIndicator.h"
#include "Waits.h"

#include <QPushButton>
#include <QApplication>
#include <QFont>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

TApplication *Application = nullptr;

TApplication::TApplication(int &argc, char **argv, const TProgramInfo &program)
{
    const int answered = AnswerCommandLine(program, argc, argv);
    if (answered >= 0)
        std::exit(answered);
    if (!QCoreApplication::instance())
        m_ownQtApplication = std::make_unique<TQtApplication>(argc, argv);
    init();
}

TApplication::TApplication()
{
    init();
}

void TApplication::init()
{
    Q_ASSERT(qobject_cast<QApplication *>(QCoreApplication::instance()));
    Q_ASSERT(!Application);
    Application = this;
    SetBackgroundErrorHandler([this](std::exception_ptr error) { HandleException(error); });
    // A database that wants a password asks the person in the password dialog.
    SetPasswordPrompt(&TPasswordDialog::Ask);
    // Every engine call that takes long keeps the windows alive and stops on Escape.
    SetWaitHandler(new WaitIndicator(this));
    // The program speaks German, Qt's own texts (context menus, standard buttons) included.
    auto *translator = new QTranslator;
    if (translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
    m_translator = translator;
    // Boxes shown before the main window, and hidden windows, must not end the program: only
    // closing the main window does.
    QApplication::setQuitOnLastWindowClosed(false);
    // The windows name the original platform's dialog face; its closest metric match here is the
    // sans serif that fonts-liberation ships for Arial.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    m_title = TitleFromFileName(QCoreApplication::applicationFilePath());
}

TApplication::~TApplication()
{
    SetPasswordPrompt(nullptr);
    SetWaitHandler(nullptr);
    // Reverse order of creation, so a window may rely on the ones created before it.
    while (!m_forms.empty())
        m_forms.pop_back();
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator);
        delete m_translator;
    }
    SetBackgroundErrorHandler(nullptr);
    Application = nullptr;
}

void TApplication::createForm(TForm *form)
{
    m_forms.emplace_back(form);
    if (!m_mainForm)
        m_mainForm = form;
    try {
        form->createFromSettings();
    } catch (...) {
        HandleException();
    }
}

namespace {

// How long the program waits, once its windows are gone, for a call given up that goes on.
constexpr int EngineEndMs = 1000;

} // namespace

int TApplication::Run()
{
    if (m_mainForm && !m_terminated) {
        m_mainForm->Show();
        if (!m_terminated)
            QApplication::exec();
    }
    // The windows are gone. A call given up that still runs (one function call that takes
    // minutes) must not keep the program, and the files and the server session it holds, after
    // the person quit: where it goes on past a moment, the program ends without it. Its table
    // file is as safe as after a crash, and the server rolls back what it had not committed.
    if (!EngineWorkEnds(EngineEndMs)) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}

void TApplication::Terminate()
{
    m_terminated = true;
    QCoreApplication::exit(0);
}

bool SeenByThePerson(const QWidget *widget, bool active)
{
    if (!widget || !widget->isVisible() || widget->window()->isMinimized())
        return false;
    // While a box asks the person something (delete this record?), what they see stays as
    // it was when it asked.
    const QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != widget->window())
        return false;
    return !active || widget->isActiveWindow();
}

void CancelMouseCapture()
{
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    // A button held down is part of the capture: its press is over, so that its auto-repeat
    // cannot fire again behind a box or into a wait.
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *button = qobject_cast<QAbstractButton *>(widget);
        if (button && button->isDown())
            button->setDown(false);
    }
}

void TApplication::HandleException(std::exception_ptr error)
{
    // Asked for from within a wait (a failure queued before the wait began): the box would take
    // no input until the call is over, so it comes after it.
    if (InsideEngineWait()) {
        QMetaObject::invokeMethod(
            this, [this, error] { HandleException(error); }, Qt::QueuedConnection);
        return;
    }
    if (!error)
        return;
    CancelMouseCapture();
    try {
        std::rethrow_exception(error);
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        ShowException(e.Message());
    } catch (const std::exception &e) {
        // Our own messages, and the engine's, are UTF-8 whatever the locale.
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowException(QStringLiteral("Unbekannter Fehler"));
    }
}

void TApplication::ShowException(const QString &message)
{
    MessageDialog({message + QLatin1Char('.'), m_title, QMessageBox::Critical, {QStringLiteral("OK")}});
}

int TApplication::MessageDialog(const TMessageBoxRequest &request)
{
    Q_ASSERT(!request.Buttons.isEmpty());
    if (m_messageBoxHook)
        return m_messageBoxHook(request);

    QMessageBox box(request.Icon, request.Caption, request.Text, QMessageBox::NoButton);
    std::vector<QPushButton *> buttons;
    for (const QString &text : request.Buttons) {
        const bool first = buttons.empty();
        buttons.push_back(box.addButton(text, first ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    }
    box.setDefaultButton(buttons.front());
    box.setEscapeButton(buttons.back());
    ExecReachable(box);

    const auto clicked = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    return clicked == buttons.end() ? int(buttons.size()) - 1 : int(clicked - buttons.begin());
}

namespace {

// Keeps a waiting box on screen: every window waits for it, so where it is minimised all the same
// (a key of the window manager), it comes back at once.
class KeptOnScreen : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::WindowStateChange && dialog && dialog->isMinimized()) {
            QMetaObject::invokeMethod(
                dialog,
                [dialog] {
                    dialog->showNormal();
                    dialog->raise();
                    dialog->activateWindow();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int ExecReachable(QDialog &dialog)
{
    QPointer<QWidget> previous = QApplication::activeWindow();
    // No minimise or maximise button on its frame: a box cannot be put away unanswered.
    const Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                  | Qt::WindowCloseButtonHint;
    dialog.setParent(nullptr, flags);
    dialog.setWindowModality(Qt::ApplicationModal);
    KeptOnScreen kept;
    dialog.installEventFilter(&kept);
    if (previous && previous->isVisible() && !previous->isMinimized()) {
        dialog.ensurePolished();
        dialog.adjustSize();
        QRect placed(QPoint(), dialog.size());
        placed.moveCenter(previous->frameGeometry().center());
        if (const QScreen *screen = previous->screen()) {
            const QRect room = screen->availableGeometry();
            placed.moveLeft(std::max(room.left(), std::min(placed.left(), room.right() - placed.width())));
            placed.moveTop(std::max(room.top(), std::min(placed.top(), room.bottom() - placed.height())));
        }
        dialog.move(placed.topLeft());
    }
    const int result = dialog.exec();
    // A window the person minimised meanwhile stays so.
    if (previous && !previous->isMinimized())
        previous->activateWindow();
    return result;
}

QString TApplication::TitleFromFileName(const QString &path)
{
    const int separator = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    QString name = path.mid(separator + 1);
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name.left(1) + name.mid(1).toLower();
}
