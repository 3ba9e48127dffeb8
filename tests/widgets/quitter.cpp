// quitter DIR: a program that quits while a call the person gave up still runs, for
// tst_application. Its window runs one SQL function call of seconds over a table file in DIR
// (an empty directory), the person presses Escape, and the window is closed at once; the program
// is to end soon after, not when the call does. Prints "given up" once Escape gave the call up.
#include "DBErrors.h"
#include "TApplication.h"
#include "TButton.h"
#include "TForm.h"
#include "TQuery.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

// The test's window (forms/TestWindow.json), whose creation starts the call.
class TTestWindow : public TForm
{
    Q_OBJECT
    Q_PROPERTY(TButton *Button1 MEMBER Button1)

public:
    TTestWindow() : TForm(QStringLiteral("TestWindow")) {}
    TButton *Button1 = nullptr;

public slots:
    void FormCreate(QObject *) {}
    void Button1Click(QObject *) {}
};

TTestWindow *TestWindow = nullptr;

int main(int argc, char *argv[])
{
    QApplication qt(argc, argv);
    TApplication application;
    application.CreateForm(TestWindow);
    const QString directory = QString::fromLocal8Bit(argv[1]);
    QTimer::singleShot(0, [&] {
        // The window's, as the query window's query is: it goes with the window.
        auto *query = new TQuery(TestWindow);
        query->SetDatabaseName(directory);
        query->SetSQL({QStringLiteral("SELECT instr(printf('%.*c', 20000000, 'a'), printf('%.*c', 20000, 'a') || 'b') AS r")});
        QTimer::singleShot(300, TestWindow, [] { QTest::keyClick(TestWindow, Qt::Key_Escape); });
        try {
            query->Open();
        } catch (const EAbort &) {
            std::printf("given up\n");
            std::fflush(stdout);
        }
        TestWindow->Close();
    });
    return application.Run();
}

#include "quitter.moc"
