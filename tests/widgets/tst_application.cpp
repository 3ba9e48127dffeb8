// The application object: title, creation of windows, the message loop and the exception box.
#include "BoxRecorder.h"
#include "Exceptions.h"
#include "PlatformTestMain.h"
#include "TApplication.h"
#include "TButton.h"
#include "TForm.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <stdexcept>

// Checks how the application object names itself, creates windows, runs its message loop and turns
// an exception into a box or into silence. A test that needs an application builds its own on the
// stack, and the windows made through CreateForm die with it. Two static callbacks inject
// behaviour into those windows, and cleanup empties them again. Code that has to act inside a
// modal box or inside Run is queued beforehand with a zero timer, because both calls block until
// that code answers or closes. Where only the request for a box matters, a BoxRecorder collects it
// in its list.
class EQuietAbort : public EAbort
{
};

// A window whose creation and click handlers run what the test gives them.
class TTestWindow : public TForm
{
    Q_OBJECT
    Q_PROPERTY(TButton *Button1 MEMBER Button1)

public:
    // TestWindow and SecondWindow are both built from this one form name, so they differ only in
    // the order of their creation.
    TTestWindow() : TForm(QStringLiteral("TestWindow")) {}

    TButton *Button1 = nullptr;
    // Static because CreateForm constructs the window itself: a test has no instance to set a
    // handler on before FormCreate runs.
    static std::function<void(TTestWindow *)> onCreate;
    static std::function<void()> onClick;

public slots:
    void FormCreate(QObject *)
    {
        // Calling an empty std::function throws std::bad_function_call, which would count as a
        // failing handler in tests that set none.
        if (onCreate)
            onCreate(this);
    }
    void Button1Click(QObject *)
    {
        if (onClick)
            onClick();
    }
};

std::function<void(TTestWindow *)> TTestWindow::onCreate;
std::function<void()> TTestWindow::onClick;
// CreateForm fills these through a reference. Nothing here resets them between tests, so a test
// has to create a window before it uses the pointer.
TTestWindow *TestWindow = nullptr;
TTestWindow *SecondWindow = nullptr;

// A widget whose handling of an event fails, to show that the message loop catches it.
class FailingWidget : public QWidget
{
protected:
    // Only QEvent::User fails; other events keep their normal handling. The exception leaves
    // through Qt's event delivery, so it becomes a box only if the application catches it around
    // that delivery.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throw Exception(QStringLiteral("Ereignis fehlgeschlagen"));
        return QWidget::event(event);
    }
};

class tst_Application : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row. The callbacks may capture a
    // test's locals by reference, so one left in place would reach into a stack frame that is
    // gone.
    void cleanup()
    {
        TTestWindow::onCreate = nullptr;
        TTestWindow::onClick = nullptr;
    }

    // Qt's own texts (a line edit's context menu, standard buttons) are German while the
    // application runs, whatever the system's language.
    void qtSpeaksGerman()
    {
        {
            TApplication application;
            QCOMPARE(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Rückgängig"));
            QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
        }
        // The inner scope has destroyed the application by now, and its translations with it:
        // translate falls back to the source text.
        QCOMPARE(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Undo"));
    }

    // The name starts after the last separator of either kind and ends at the first dot:
    // "C:\bin\Dat.Browser.v2.exe" gives "Dat.Browser.v2.exe", then "Dat". The first letter stays
    // as it is, while capitals behind it are lowered. A name that begins with a dot leaves an
    // empty title.
    void titleFromFileName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("title-1 windows path") << "C:\\PROGRAMME\\ZIZUVUV.EXE" << "Zizuvuv";
        QTest::newRow("title-2 unix path") << "/usr/local/bin/datbrowser" << "datbrowser";
        QTest::newRow("title-3 first letter kept") << "/opt/Antwalk" << "Antwalk";
        QTest::newRow("title-4 cut at first dot") << "C:\\bin\\Dat.Browser.v2.exe" << "Dat";
        QTest::newRow("title-5 no directory") << "PROJECT1.EXE" << "Project1";
        QTest::newRow("title-6 umlauts lowered") << "C:\\ÄRGER\\ÜBERSICHT.EXE" << "Übersicht";
        QTest::newRow("title-7 dot first") << "/home/user/.hidden" << "";
        QTest::newRow("title-8 mixed separators") << "C:/tools\\Kelmor.exe" << "Kelmor";
    }

    void titleFromFileName()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(TApplication::TitleFromFileName(path), title);
    }

    void titleOfThisProgram()
    {
        TApplication application;
        QCOMPARE(application.Title(), QStringLiteral("tst_application"));
    }

    // The real box, answered as a person would: text with the full stop, the title as caption,
    // the stop icon, OK alone.
    void exceptionBox_data()
    {
        // The full stop is appended without looking at the message, so "Fehler." is shown with two
        // and an empty message as a single one.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("box-1 plain") << "Tabelle nicht gefunden" << "Tabelle nicht gefunden.";
        QTest::newRow("box-2 ends in a full stop") << "Fehler." << "Fehler..";
        QTest::newRow("box-3 empty") << "" << ".";
    }

    void exceptionBox()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        TApplication application;
        QString text, caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons;
        bool applicationModal = false;
        // Queued before the exception is thrown, this runs in the box's own event loop. The
        // captured locals are still alive then, since HandleException returns only after the box
        // is answered.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            text = box->text();
            caption = box->windowTitle();
            icon = box->icon();
            applicationModal = box->windowModality() == Qt::ApplicationModal;
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            // Comes last because it ends the box; the properties above have to be copied while the
            // box still exists.
            box->buttons().first()->click();
        });
        try {
            throw Exception(message);
        } catch (...) {
            // HandleException takes no argument and works on the exception in flight, so it has to
            // be called from within a catch block.
            application.HandleException();
        }
        QCOMPARE(text, shown);
        QCOMPARE(caption, application.Title());
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
        QVERIFY(applicationModal);
    }

    void exceptionKinds_data()
    {
        // The rows throw unrelated types, an int among them, so each is wrapped in a function that
        // raises it inside the test's try block.
        QTest::addColumn<std::function<void()>>("raise");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("kind-1 Exception") << std::function<void()>([] { throw Exception(QStringLiteral("Kaputt")); })
                                          << QStringList{QStringLiteral("Kaputt.")};
        QTest::newRow("kind-2 std::exception") << std::function<void()>([] { throw std::runtime_error("disk full"); })
                                               << QStringList{QStringLiteral("disk full.")};
        QTest::newRow("kind-3 EAbort") << std::function<void()>([] { Abort(); }) << QStringList{};
        QTest::newRow("kind-4 EAbort descendant") << std::function<void()>([] { throw EQuietAbort(); })
                                                  << QStringList{};
        // An int carries no message, hence the fixed text, which gets its full stop like the
        // others.
        QTest::newRow("kind-5 anything else") << std::function<void()>([] { throw 42; })
                                              << QStringList{QStringLiteral("Unbekannter Fehler.")};
    }

    void exceptionKinds()
    {
        QFETCH(std::function<void()>, raise);
        QFETCH(QStringList, shown);
        TApplication application;
        BoxRecorder recorder(application);
        try {
            raise();
        } catch (...) {
            application.HandleException();
        }
        QStringList texts;
        for (const TMessageBoxRequest &box : recorder.boxes)
            texts << box.Text;
        // Comparing whole lists also catches a surplus box, and an empty list demands silence for
        // EAbort and its descendants.
        QCOMPARE(texts, shown);
    }

    void handlerReleasesMouseGrab()
    {
        TApplication application;
        BoxRecorder recorder(application);
        QWidget widget;
        widget.show();
        widget.grabMouse();
        // Proves that the grab took hold; otherwise the final check would pass without anything
        // having been released.
        QCOMPARE(QWidget::mouseGrabber(), &widget);
        try {
            // An abort shows no box, so this covers the release of the mouse on the silent path
            // too.
            Abort();
        } catch (...) {
            application.HandleException();
        }
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
    }

    void activeWindowIsActiveAgain()
    {
        TApplication application;
        application.CreateForm(TestWindow);
        TestWindow->Show();
        QVERIFY(QTest::qWaitForWindowActive(TestWindow));
        QTimer::singleShot(0, [] {
            QWidget *box = QApplication::activeModalWidget();
            QVERIFY(box);
            // Escape answers a message box that has a single button, so the call to ShowException
            // below can return.
            QTest::keyClick(box, Qt::Key_Escape);
        });
        application.ShowException(QStringLiteral("Achtung"));
        // The windowing system hands activation back asynchronously, so the test waits before it
        // compares.
        QVERIFY(QTest::qWaitForWindowActive(TestWindow));
        QCOMPARE(QApplication::activeWindow(), TestWindow);
    }

    // A box stays on screen and answerable whatever happens to the window it came from: it is bound
    // to no one window (a window manager hides a dialog with the window it belongs to, and every
    // window would then wait for it), and it comes up over that window.
    void boxOutlivesItsWindow()
    {
        TApplication application;
        application.CreateForm(TestWindow);
        TestWindow->Show();
        QVERIFY(QTest::qWaitForWindowActive(TestWindow));
        // Taken before the box appears, because the window is minimised while the box is open.
        const QRect window = TestWindow->frameGeometry();
        bool shown = false;
        QWindow *boundTo = nullptr;
        QPoint centre;
        // If there is no box, the lambda just returns and shown stays false, which fails the test
        // after ShowException.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Read first, while the box still stands where it came up; it is minimised and
            // restored further down.
            centre = box->frameGeometry().center();
            TestWindow->showMinimized();
            // Lets the minimising of the window take effect before the box is examined.
            QCoreApplication::processEvents();
            shown = box->isVisible() && !box->isMinimized() && box->windowModality() == Qt::ApplicationModal;
            boundTo = box->windowHandle()->transientParent();
            // Nor can the box itself be put away unanswered: its frame offers no minimise button,
            // and minimised all the same, it comes back.
            shown = shown && !(box->windowFlags() & Qt::WindowMinimizeButtonHint);
            box->showMinimized();
            QTest::qWait(50);
            shown = shown && box->isVisible() && !box->isMinimized();
            box->buttons().first()->click();
        });
        application.ShowException(QStringLiteral("Achtung"));
        QVERIFY(shown);
        // boundTo also starts out null, so this means something only after the check of shown has
        // proved that the lambda ran to its end.
        QCOMPARE(boundTo, nullptr);
        QVERIFY2(window.contains(centre), qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
    }

    void createFormAssignsReferenceBeforeHandler()
    {
        TApplication application;
        TTestWindow *seen = nullptr;
        bool componentsLoaded = false;
        // The handler goes through the global TestWindow and not through self, since it is the
        // global that must already be assigned when creation handlers run.
        TTestWindow::onCreate = [&](TTestWindow *self) {
            seen = TestWindow;
            componentsLoaded = self->Button1 != nullptr;
            TestWindow->SetCaption(QStringLiteral("Gesetzt"));
        };
        application.CreateForm(TestWindow);
        QVERIFY(TestWindow);
        QCOMPARE(seen, TestWindow);
        QVERIFY(componentsLoaded);
        QCOMPARE(TestWindow->Caption(), QStringLiteral("Gesetzt"));
        QCOMPARE(application.MainForm(), TestWindow);
        QVERIFY(!TestWindow->isVisible());
    }

    void failingCreationHandlerStillGivesMainWindow()
    {
        TApplication application;
        BoxRecorder recorder(application);
        TTestWindow::onCreate = [](TTestWindow *) { throw Exception(QStringLiteral("Tabelle fehlt")); };
        application.CreateForm(TestWindow);
        // Cleared before the second window is created, which would otherwise fail as well and add
        // a second box.
        TTestWindow::onCreate = nullptr;
        application.CreateForm(SecondWindow);

        QCOMPARE(recorder.boxes.size(), std::size_t(1));
        QCOMPARE(recorder.boxes[0].Text, QStringLiteral("Tabelle fehlt."));
        QCOMPARE(recorder.boxes[0].Caption, application.Title());
        QCOMPARE(recorder.boxes[0].Icon, QMessageBox::Critical);
        QVERIFY(TestWindow && TestWindow->Button1);
        // The caption from the form and the button are both present, so the failure in the handler
        // did not undo the loading.
        QCOMPARE(TestWindow->Caption(), QStringLiteral("Testfenster"));
        // The first window created stays the main window, although its handler threw and another
        // window followed.
        QCOMPARE(application.MainForm(), TestWindow);
    }

    void clickHandlerExceptionGoesToBox()
    {
        TApplication application;
        BoxRecorder recorder(application);
        application.CreateForm(TestWindow);
        TTestWindow::onClick = [] { throw Exception(QStringLiteral("Klick fehlgeschlagen")); };
        TestWindow->Button1->click();
        // The second click shows that the first exception left the button and the handler working.
        TestWindow->Button1->click();
        QCOMPARE(recorder.boxes.size(), std::size_t(2));
        QCOMPARE(recorder.boxes[1].Text, QStringLiteral("Klick fehlgeschlagen."));
    }

    void eventHandlerExceptionGoesToBox()
    {
        TApplication application;
        BoxRecorder recorder(application);
        FailingWidget widget;
        QCoreApplication::postEvent(&widget, new QEvent(QEvent::User));
        // Delivers the posted event at once without a running loop, limited to this widget and
        // this type. The event queue owns the event.
        QCoreApplication::sendPostedEvents(&widget, QEvent::User);
        QCOMPARE(recorder.boxes.size(), std::size_t(1));
        QCOMPARE(recorder.boxes[0].Text, QStringLiteral("Ereignis fehlgeschlagen."));
    }

    // Closing another window hides it; closing the main window ends Run with 0; the windows are
    // destroyed afterwards, last created first.
    void runCloseAndDestructionOrder()
    {
        // The list and the guarded pointers live outside the inner scope, because the destroyed
        // signals arrive while the application is being torn down.
        QStringList destroyed;
        QPointer<TTestWindow> main, second;
        {
            TApplication application;
            application.CreateForm(TestWindow);
            application.CreateForm(SecondWindow);
            main = TestWindow;
            second = SecondWindow;
            connect(main, &QObject::destroyed, this, [&] { destroyed << QStringLiteral("main"); });
            connect(second, &QObject::destroyed, this, [&] { destroyed << QStringLiteral("second"); });

            bool secondHidden = false, stillRunning = false;
            QTimer::singleShot(0, [&] {
                SecondWindow->Show();
                SecondWindow->Close();
                secondHidden = !SecondWindow->isVisible();
                stillRunning = !application.Terminated();
                // Closed last, as this ends Run; the state of the second window has to be recorded
                // before.
                TestWindow->Close();
            });
            QCOMPARE(application.Run(), 0);
            QVERIFY(secondHidden);
            QVERIFY(stillRunning);
            QVERIFY(application.Terminated());
            // Both windows have been closed but still exist: they go with the application, not
            // with Run.
            QVERIFY(main && second);
        }
        QCOMPARE(destroyed, (QStringList{QStringLiteral("second"), QStringLiteral("main")}));
        QVERIFY(!main && !second);
    }

    // The person quits while a call they gave up still runs (one SQL function call of seconds):
    // the program ends a moment after its windows, not when the call does.
    void quitWhileAGivenUpCallRuns()
    {
        QTemporaryDir directory;
        QProcess quitter;
        // Sends the child's error output to the test's own, while standard output stays readable
        // for the exact comparison below.
        quitter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        quitter.start(QStringLiteral(QUITTER), {directory.path()});
        QVERIFY(quitter.waitForFinished(30000));
        // The clock started before the process, so its start-up counts too. 300 + 380 + 1000 ms is
        // about 1.7 s, which leaves some 2.3 s of the 4 s limit for starting and closing.
        const qint64 took = clock.elapsed();
        QCOMPARE(quitter.readAllStandardOutput(), QByteArray("given up\n"));
        QCOMPARE(quitter.exitStatus(), QProcess::NormalExit);
        QCOMPARE(quitter.exitCode(), 0);
        // Escape at 300 ms, the call given up 380 ms later, a second for it to end: the call
        // itself takes several seconds.
        QVERIFY2(took < 4000, qPrintable(QString::number(took)));
    }

    void runShowsMainWindow()
    {
        TApplication application;
        application.CreateForm(TestWindow);
        application.CreateForm(SecondWindow);
        // Both flags start with the opposite of what is expected, so the test fails if the lambda
        // never runs.
        bool mainVisible = false, secondVisible = true;
        QTimer::singleShot(0, [&] {
            mainVisible = TestWindow->isVisible();
            secondVisible = SecondWindow->isVisible();
            application.Terminate();
        });
        application.Run();
        QVERIFY(mainVisible);
        QVERIFY(!secondVisible);
    }
};

PLATFORM_TEST_MAIN(tst_Application)
#include "tst_application.moc"
