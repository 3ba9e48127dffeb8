// The application object: the program's title, the windows it created and owns, the main window,
// the message loop and the exception handler that every event handler's failure ends in.
#pragma once

#include "CommandLine.h"

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QTranslator;
class QWidget;

class QApplication;
class TForm;

// One message box as the application shows it. Buttons are shown left to right; the first is the
// default button, the last the one that Escape and the close box answer.
struct TMessageBoxRequest
{
    QString Text;
    QString Caption;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QStringList Buttons;
};

class TApplication : public QObject
{
    Q_OBJECT

public:
    // A program's main: answers --help and --version on the terminal and ends the process there
    // (and with a usage message on anything else), then creates the Qt application.
    TApplication(int &argc, char **argv, const TProgramInfo &program);
    // Works on the Qt application that exists (a test's).
    TApplication();
    ~TApplication() override;

    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;

    // Makes a window of class T from its stored settings. Reference holds the window before its
    // creation handler runs; a failure there goes to HandleException and the window still exists.
    template <class T>
    void CreateForm(T *&Reference)
    {
        T *form = new T;
        Reference = form;
        createForm(form);
    }

    // Shows the main window and processes events until Terminate. Always returns 0.
    int Run();
    void Terminate();
    bool Terminated() const { return m_terminated; }

    TForm *MainForm() const { return m_mainForm; }
    const QString &Title() const { return m_title; }
    void SetTitle(const QString &title) { m_title = title; }

    // Shows the failure in error (by default the one being handled) as the standard error box;
    // nothing for EAbort. Call it where an exception must not travel further.
    void HandleException(std::exception_ptr error = std::current_exception());
    void ShowException(const QString &message);

    // Shows a modal box and returns the index of the button pressed, or the last button's index
    // when the box was closed without one. Every box of the platform goes through here.
    int MessageDialog(const TMessageBoxRequest &request);

    // Answers boxes in place of a person, for tests: gets each request instead of a box.
    using MessageBoxHook = std::function<int(const TMessageBoxRequest &)>;
    void SetMessageBoxHook(MessageBoxHook hook) { m_messageBoxHook = std::move(hook); }

    // The title that the original platform derives from the program file's path.
    static QString TitleFromFileName(const QString &path);

private:
    void init();
    void createForm(TForm *form);

    std::unique_ptr<QApplication> m_ownQtApplication;
    std::vector<std::unique_ptr<TForm>> m_forms;
    TForm *m_mainForm = nullptr;
    QString m_title;
    bool m_terminated = false;
    QTranslator *m_translator = nullptr; // Qt's German texts, while this application runs
    MessageBoxHook m_messageBoxHook;
};

extern TApplication *Application;

// Ends a press of the mouse or a button held down, as when a box opens or a long wait begins.
void CancelMouseCapture();

// Shows a box or dialog that waits for the person's answer, and returns what exec() returns. It is
// application-modal and bound to no one window: a window manager hides a dialog together with the
// window it belongs to (minimised, say), and every window would then wait for an answer that
// nobody can give. It comes up over the window that was active, which is active again afterwards.
int ExecReachable(QDialog &dialog);

// Whether widget stands on a window that the person sees now (shown, not minimised); where
// active, also whether that window is the active one. Data-bound controls answer
// TDataLink::Shown with it.
bool SeenByThePerson(const QWidget *widget, bool active);

// Runs work so that what it throws goes to the application's exception handler and never leaves
// a Qt slot or event handler; where it throws, beforeBox runs first (to keep the focus where the
// failure is, say). Without an application (a window torn down after it), a failure ends the
// program. Returns false where work threw.
template <class Work, class BeforeBox>
bool guarded(Work &&work, BeforeBox &&beforeBox)
{
    try {
        work();
        return true;
    } catch (...) {
        if (!Application)
            std::terminate();
        beforeBox();
        Application->HandleException();
        return false;
    }
}

template <class Work>
bool guarded(Work &&work)
{
    return guarded(std::forward<Work>(work), [] {});
}
