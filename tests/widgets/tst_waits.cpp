// Every wait on an engine, on table files and on a server: while a call takes long the windows go
// on painting under the wait cursor, Escape ends the call and leaves the data as before the
// action, input aimed at the screen as it was is dropped, a wait for another program's lock ends
// within its bound, and a read that fails or whose window closes lets go of its files at once.
#include "BoxRecorder.h"
#include "common/Wait.h"
#include "DataSetChecks.h"
#include "DBErrors.h"
#include "files/Session.h"
#include "PlatformTestMain.h"
#include "ServerFixture.h"
#include "SmallDisk.h"
#include "TableFixture.h"
#include "TApplication.h"
#include "TDataSource.h"
#include "TDBEdit.h"
#include "TDBGrid.h"
#include "TDBMemo.h"
#include "TickGaps.h"
#include "TQuery.h"
#include "TTable.h"
#include "WaitIndicator.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QDir>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A statement that works for about five seconds before its one row.
const char *const SlowCount =
    "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM r WHERE i < 35000000) SELECT count(*) FROM r";
// One that reads the persons file for seconds and never yields a row.
const char *const NoRowOverFile = "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM r WHERE i < 35000000) "
                                  "SELECT (SELECT Vorname FROM \"namen.db\" WHERE Nr = 1) FROM r WHERE r.i < 0";
const char *const SlowServerRow = "SELECT pg_sleep(5), 1 AS x";

struct Outcome
{
    enum Kind { Done, Stopped, EngineError, OtherError } kind = Done;
    QString message;
    qint64 ms = 0;
    qint64 longestGap = 0;
};

// Runs an action as a handler would and tells how it ended, how long it took and how long the
// windows' thread stood still meanwhile.
template <class Action>
Outcome timed(Action &&action)
{
    TickGaps gaps;
    QElapsedTimer clock;
    clock.start();
    Outcome outcome;
    try {
        action();
    } catch (const EAbort &) {
        outcome.kind = Outcome::Stopped;
    } catch (const EDBEngineError &error) {
        outcome.kind = Outcome::EngineError;
        outcome.message = error.Message();
    } catch (const Exception &error) {
        outcome.kind = Outcome::OtherError;
        outcome.message = error.Message();
    }
    outcome.ms = clock.elapsed();
    outcome.longestGap = gaps.longest();
    return outcome;
}

// The parent of a process, from /proc; 0 where there is no such process.
pid_t parentOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QString line = QString::fromLatin1(stat.readAll());
    return pid_t(line.mid(line.lastIndexOf(QLatin1Char(')')) + 2).section(QLatin1Char(' '), 1, 1).toInt());
}

// A server's processes stopped with SIGSTOP (freeze()), as when its host drops off the network,
// and continued when end() is called or this goes, or after seconds whatever the test does.
class ServerFreeze
{
public:
    ServerFreeze(std::vector<pid_t> processes, int seconds)
        : m_processes(std::move(processes))
        , m_safety([this, seconds] {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; });
            signal(SIGCONT);
        })
    {
    }
    ~ServerFreeze() { end(); }
    ServerFreeze(const ServerFreeze &) = delete;
    ServerFreeze &operator=(const ServerFreeze &) = delete;

    void freeze() const { signal(SIGSTOP); }
    void end()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_safety.joinable())
            m_safety.join();
    }

private:
    void signal(int number) const
    {
        for (const pid_t pid : m_processes)
            ::kill(pid, number);
    }

    std::vector<pid_t> m_processes;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_safety;
};

// Every process of the test's server: its postmaster and all its children.
std::vector<pid_t> serverProcesses(const ServerFixture &server)
{
    const pid_t postmaster = parentOf(pid_t(server.read(QStringLiteral("SELECT pg_backend_pid()")).toInt()));
    if (postmaster <= 1)
        return {};
    std::vector<pid_t> processes{postmaster};
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const pid_t pid = pid_t(entry.toInt());
        if (pid > 0 && parentOf(pid) == postmaster)
            processes.push_back(pid);
    }
    return processes;
}

// The window that says the program waits, where one is shown.
QWidget *waitWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("WaitWindow") && window->isVisible())
            return window;
    }
    return nullptr;
}

// Presses Escape after ms, into whatever wait is under way then, as a person would.
void escapeAfter(int ms, QWidget *target)
{
    QTimer::singleShot(ms, target, [target] { QTest::keyClick(target, Qt::Key_Escape); });
}

// The persons table on a server: the same three persons as the table files'.
void makeServerPersons(const ServerFixture &server)
{
    server.exec(QStringLiteral(
        "CREATE TABLE namen (\"Nr\" integer PRIMARY KEY, \"Vorname\" varchar(20), \"Famname\" varchar(25) NOT NULL,"
        " \"Alter\" smallint, \"Eigenschaften\" text);"
        "INSERT INTO namen VALUES (1, 'Anna', 'Becker', 34, 'liest gern'), (2, 'Bernd', 'Schulz', 51, NULL),"
        " (3, 'Clara', 'Weber', 27, 'zwei Zeilen')"));
}

// Statements of this schema's that are still running on the server, from any session but the
// fixture's own.
QString runningOnServer(const ServerFixture &server, const QString &like)
{
    return server.read(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query LIKE "
                                      "'%1' AND pid <> pg_backend_pid()")
                           .arg(like));
}

// Another session on the server holding a lock in an open transaction until it is destroyed, and
// at the latest after 15 s, so that a program that waits without bound still comes back.
class ServerLock
{
public:
    ServerLock(const ServerFixture &server, const QString &sql)
        : m_conn(ServerFixture::connect(ServerFixture::connectionString()))
    {
        PGresult *result = PQexec(m_conn, QStringLiteral("SET search_path = %1; BEGIN; %2")
                                              .arg(server.schema(), sql)
                                              .toUtf8()
                                              .constData());
        m_held = PQresultStatus(result) == PGRES_TUPLES_OK || PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        m_releaser = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait_for(lock, std::chrono::seconds(15), [this] { return m_release; });
            PQclear(PQexec(m_conn, "ROLLBACK"));
        });
    }
    ~ServerLock()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_release = true;
        }
        m_wake.notify_all();
        m_releaser.join();
        PQfinish(m_conn);
    }
    bool held() const { return m_held; }

private:
    PGconn *m_conn;
    bool m_held = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_release = false;
    std::thread m_releaser;
};

// Another connection to a table file holding a lock in an open transaction until it is destroyed.
class FileLock
{
public:
    FileLock(const QString &file, const char *sql)
    {
        sqlite3_open(file.toUtf8().constData(), &m_db);
        m_held = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~FileLock()
    {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    bool held() const { return m_held; }

private:
    sqlite3 *m_db = nullptr;
    bool m_held = false;
};

// A server that takes connections and never answers: the system completes them from the listen
// queue, and nobody reads what the client sends.
class SilentServer
{
public:
    SilentServer() : m_socket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_socket, 16) != 0
            || ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            qFatal("cannot listen on the loopback interface");
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(m_socket); }
    int port() const { return m_port; }

private:
    int m_socket;
    int m_port = 0;
};

// Where a test's persons live: a directory of table files or one mapped to the test server.
class Persons
{
public:
    explicit Persons(bool server)
    {
        if (server) {
            m_server = std::make_unique<ServerFixture>();
            makeServerPersons(*m_server);
            m_directory = m_server->directory();
        } else {
            m_files.mapNoServers();
            m_file = m_files.makePersons();
            m_directory = QFileInfo(m_file).absolutePath();
        }
    }
    const QString &directory() const { return m_directory; }
    ServerFixture *server() const { return m_server.get(); }
    // Whether another program can write the persons now (no lock of ours is left on them).
    bool writableByOthers() const
    {
        if (m_server)
            return m_server->read(QStringLiteral("SET lock_timeout = 1000; UPDATE namen SET \"Alter\" = \"Alter\" "
                                                 "WHERE \"Nr\" = 1 RETURNING 'ok'"))
                   == QStringLiteral("ok");
        return TableFixture::tryExec(m_file, QStringLiteral("BEGIN IMMEDIATE; UPDATE namen SET \"Alter\" = \"Alter\";"
                                                            " COMMIT"))
               == SQLITE_OK;
    }
    const QString &file() const { return m_file; }

private:
    TableFixture m_files;
    std::unique_ptr<ServerFixture> m_server;
    QString m_directory;
    QString m_file;
};

} // namespace

class tst_Waits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_application = std::make_unique<TApplication>();
        m_window = std::make_unique<QWidget>();
        m_window->resize(300, 200);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanupTestCase()
    {
        m_window.reset();
        m_application.reset();
    }
    // The engine's objects are looked at where the engine's thread has nothing left to do.
    void cleanup()
    {
        AwaitEngineAtRest();
        engine::Session::shutdownIfIdle();
    }

    // A statement that takes long before its first row: the windows paint meanwhile, and Escape
    // ends it at once, with no box, the query closed and every lock and statement gone.
    void escapeEndsSlowStatement_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("sql");
        QTest::newRow("table file, a slow first row") << false << QString::fromLatin1(SlowCount);
        QTest::newRow("table file, no row, over a file") << false << QString::fromLatin1(NoRowOverFile);
        QTest::newRow("server, a slow first row") << true << QString::fromLatin1(SlowServerRow);
    }
    void escapeEndsSlowStatement()
    {
        QFETCH(bool, server);
        QFETCH(QString, sql);
        Persons persons(server);
        BoxRecorder boxes(*m_application);
        TQuery query;
        query.SetDatabaseName(persons.directory());
        query.SetSQL({sql});
        escapeAfter(300, m_window.get());
        const Outcome outcome = timed([&] { query.Open(); });
        QCOMPARE(outcome.kind, Outcome::Stopped);
        QVERIFY(!query.Active());
        // Each of these statements works for seconds on its own.
        QVERIFY2(outcome.ms < 2000, qPrintable(QString::number(outcome.ms)));
        QVERIFY2(outcome.longestGap < 1000, qPrintable(QString::number(outcome.longestGap)));
        QVERIFY(boxes.boxes.empty());
        QVERIFY(persons.writableByOthers());
        if (server)
            QCOMPARE(runningOnServer(*persons.server(), QStringLiteral("%pg_sleep%")), QStringLiteral("0"));
        // The same data set works on as before.
        query.Close();
        query.SetSQL({QStringLiteral("SELECT 7 AS x")});
        query.Open();
        QCOMPARE(query.Fields(0)->AsString(), QStringLiteral("7"));
    }

    // A move or a post behind another program's lock: the windows paint while it waits, it ends
    // within the bound with the "locked" text, or at once on Escape; either way the edit stays as
    // it was typed and posts once the lock is gone.
    void waitForLockIsBounded_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("lock");
        QTest::addColumn<bool>("post"); // else Next
        QTest::addColumn<bool>("escape");
        const struct
        {
            const char *name;
            bool server;
            const char *lock;
            bool post;
        } cases[] = {
            {"table file, post behind a write lock", false, "BEGIN IMMEDIATE; UPDATE namen SET Vorname = 'Peer'", true},
            {"table file, next behind an exclusive lock", false, "BEGIN EXCLUSIVE", false},
            {"server, post behind a row lock", true, "SELECT * FROM namen WHERE \"Nr\" = 1 FOR UPDATE", true},
            {"server, post behind an exclusive lock", true, "LOCK TABLE namen IN ACCESS EXCLUSIVE MODE", true},
            {"server, next behind an exclusive lock", true, "LOCK TABLE namen IN ACCESS EXCLUSIVE MODE", false},
        };
        for (const auto &c : cases) {
            for (bool escape : {false, true})
                QTest::addRow("%s%s", c.name, escape ? ", Escape" : "")
                    << c.server << QString::fromLatin1(c.lock) << c.post << escape;
        }
    }
    void waitForLockIsBounded()
    {
        QFETCH(bool, server);
        QFETCH(QString, lock);
        QFETCH(bool, post);
        QFETCH(bool, escape);
        Persons persons(server);
        TTable table;
        table.SetDatabaseName(persons.directory());
        table.SetTableName(QStringLiteral("namen.db"));
        table.Open();
        if (post) {
            table.Edit();
            table.FieldByName(QStringLiteral("Vorname"))->SetAsString(QStringLiteral("Zora"));
        }
        {
            std::unique_ptr<ServerLock> serverLock;
            std::unique_ptr<FileLock> fileLock;
            if (server)
                serverLock = std::make_unique<ServerLock>(*persons.server(), lock);
            else
                fileLock = std::make_unique<FileLock>(persons.file(), lock.toUtf8().constData());
            QVERIFY(server ? serverLock->held() : fileLock->held());
            if (escape)
                escapeAfter(300, m_window.get());
            const Outcome outcome = timed([&] {
                if (post)
                    table.Post();
                else
                    table.Next();
            });
            if (escape) {
                QCOMPARE(outcome.kind, Outcome::Stopped);
                QVERIFY2(outcome.ms < 1500, qPrintable(QString::number(outcome.ms)));
            } else {
                QCOMPARE(outcome.kind, Outcome::EngineError);
                QVERIFY2(outcome.message.contains(QStringLiteral("gesperrt")), qPrintable(outcome.message));
                // The other session holds its lock for 15 s.
                QVERIFY2(outcome.ms < 8000, qPrintable(QString::number(outcome.ms)));
            }
            QVERIFY2(outcome.longestGap < 1000, qPrintable(QString::number(outcome.longestGap)));
            // As before the action: the edit with what was typed, the first record current.
            QCOMPARE(table.State(), post ? dsEdit : dsBrowse);
            QCOMPARE(table.FieldByName(QStringLiteral("Vorname"))->AsString(),
                     post ? QStringLiteral("Zora") : QStringLiteral("Anna"));
        }
        if (post) {
            table.Post();
            QCOMPARE(table.State(), dsBrowse);
            table.Refresh();
            QCOMPARE(table.FieldByName(QStringLiteral("Vorname"))->AsString(), QStringLiteral("Zora"));
        } else {
            table.Next();
            QCOMPARE(table.FieldByName(QStringLiteral("Vorname"))->AsString(), QStringLiteral("Bernd"));
        }
    }

    // A statement of the query window that meets another program's lock waits for it as long as
    // it takes, past the record editor's bound, with the windows painting, and runs once the lock
    // goes; Escape stops it at once.
    void statementWaitsForALockUntilEscape_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("lock");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("escape");
        const struct
        {
            const char *name;
            bool server;
            const char *lock;
            const char *sql;
        } cases[] = {
            {"table file, a read behind an exclusive lock", false, "BEGIN EXCLUSIVE",
             "SELECT count(*) AS n FROM \"namen.db\""},
            {"table file, a change behind a write lock", false, "BEGIN IMMEDIATE; UPDATE namen SET \"Alter\" = 1",
             "UPDATE \"namen.db\" SET \"Alter\" = \"Alter\" + 1"},
            {"server, a change behind a row lock", true, "SELECT * FROM namen WHERE \"Nr\" = 1 FOR UPDATE",
             "UPDATE namen.db SET \"Alter\" = \"Alter\" + 1"},
        };
        for (const auto &c : cases) {
            for (bool escape : {false, true})
                QTest::addRow("%s%s", c.name, escape ? ", Escape" : "")
                    << c.server << QString::fromLatin1(c.lock) << QString::fromLatin1(c.sql) << escape;
        }
    }
    void statementWaitsForALockUntilEscape()
    {
        QFETCH(bool, server);
        QFETCH(QString, lock);
        QFETCH(QString, sql);
        QFETCH(bool, escape);
        Persons persons(server);
        TQuery query;
        query.SetDatabaseName(persons.directory());
        query.SetSQL({sql});
        std::unique_ptr<ServerLock> serverLock;
        std::unique_ptr<FileLock> fileLock;
        if (server)
            serverLock = std::make_unique<ServerLock>(*persons.server(), lock);
        else
            fileLock = std::make_unique<FileLock>(persons.file(), lock.toUtf8().constData());
        QVERIFY(server ? serverLock->held() : fileLock->held());
        // The other program lets go after three seconds, past the record editor's bound.
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            serverLock.reset();
            fileLock.reset();
        });
        if (escape)
            escapeAfter(500, m_window.get());
        const Outcome outcome = timed([&] {
            // A change opens no cursor: the query window's run says nothing of that.
            try {
                query.Open();
            } catch (const EDBEngineError &) {
                throw;
            } catch (const EAbort &) {
                throw;
            } catch (const EDatabaseError &) {
            }
        });
        other.join();
        QVERIFY2(outcome.longestGap < 150, qPrintable(QString::number(outcome.longestGap)));
        if (escape) {
            QCOMPARE(outcome.kind, Outcome::Stopped);
            QVERIFY2(outcome.ms < 1500, qPrintable(QString::number(outcome.ms)));
        } else {
            QVERIFY2(outcome.kind == Outcome::Done, qPrintable(outcome.message));
            QVERIFY2(outcome.ms >= 2500, qPrintable(QString::number(outcome.ms)));
            if (query.Active()) {
                QTRY_VERIFY_WITH_TIMEOUT(!query.Reading(), 5000);
                QCOMPARE(query.FieldByName(QStringLiteral("n"))->AsInteger(), 3);
            }
        }
        QVERIFY(persons.writableByOthers());
    }

    // During a wait only painting and Escape happen: keys and clicks are dropped, not replayed
    // afterwards; a held button is let go and does not repeat; another query's reading and a
    // grid's painting call no engine; a box asked for meanwhile comes after the wait; the wait
    // cursor shows, and goes afterwards.
    void nothingElseRunsDuringWait()
    {
        Persons persons(false);
        BoxRecorder boxes(*m_application);
        QLineEdit typing(m_window.get());
        typing.show();
        QPushButton button(m_window.get());
        button.show();
        int clicks = 0;
        connect(&button, &QPushButton::clicked, this, [&] { ++clicks; });
        QToolButton repeating(m_window.get());
        repeating.setAutoRepeat(true);
        repeating.setAutoRepeatDelay(50);
        repeating.setAutoRepeatInterval(20);
        repeating.show();
        int repeats = 0;
        connect(&repeating, &QToolButton::clicked, this, [&] { ++repeats; });

        // Another query that goes on reading an endless result between events, in a grid.
        TQuery reading;
        reading.SetDatabaseName(persons.directory());
        reading.SetSQL({QStringLiteral("WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM r) SELECT i FROM r")});
        TDataSource source;
        source.SetDataSet(&reading);
        TDBGrid grid(m_window.get());
        grid.SetDataSource(&source);
        grid.show();
        reading.Open();
        QTest::qWait(50);
        QVERIFY(reading.Reading());

        TQuery slow;
        slow.SetDatabaseName(persons.directory());
        slow.SetSQL({QString::fromLatin1(SlowCount)});
        QTest::mousePress(&repeating, Qt::LeftButton);
        // What the grid was told of the reading; asking the data set would be an engine call.
        auto rowsShown = [&] { return grid.RowCount(); };
        int readAtFirst = -1;
        int readAtLast = -1;
        int cursorShape = -1;
        std::size_t boxesDuringWait = 0;
        QTimer::singleShot(200, m_window.get(), [&] {
            QMetaObject::invokeMethod(
                m_window.get(),
                [] { Application->HandleException(std::make_exception_ptr(EDatabaseError(QStringLiteral("Fehler")))); },
                Qt::QueuedConnection);
        });
        QTimer::singleShot(250, m_window.get(), [&] {
            readAtFirst = rowsShown();
            if (QApplication::overrideCursor())
                cursorShape = QApplication::overrideCursor()->shape();
            QTest::keyClick(&typing, Qt::Key_Z);
            QTest::mouseClick(&button, Qt::LeftButton);
            grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
            grid.viewport()->repaint();
        });
        QTimer::singleShot(550, m_window.get(), [&] {
            readAtLast = rowsShown();
            boxesDuringWait = boxes.boxes.size();
        });
        escapeAfter(600, m_window.get());
        const Outcome outcome = timed([&] { slow.Open(); });
        QCOMPARE(outcome.kind, Outcome::Stopped);
        QCOMPARE(cursorShape, int(Qt::WaitCursor));
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(readAtFirst > 0);
        QCOMPARE(readAtLast, readAtFirst);
        QTest::qWait(200);
        QCOMPARE(typing.text(), QString());
        QCOMPARE(clicks, 0);
        QCOMPARE(repeats, 0);
        QVERIFY(!repeating.isDown());
        QCOMPARE(boxesDuringWait, std::size_t(0));
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].Text, QStringLiteral("Fehler."));
        // Afterwards everything goes on: the reading, the keys.
        QVERIFY(rowsShown() > readAtLast);
        QTest::keyClick(&typing, Qt::Key_Z);
        QCOMPARE(typing.text(), QStringLiteral("z"));
        reading.Close();
    }

    // One step of the engine that never asks whether to go on (one long function call) holds the
    // windows: what the person typed and clicked meanwhile is dropped when it ends, not replayed
    // onto the screen as it is now. Input afterwards goes through.
    void inputQueuedDuringAHeldStepIsDropped()
    {
        Persons persons(false);
        QLineEdit typing(m_window.get());
        typing.show();
        QPushButton button(m_window.get());
        button.show();
        int clicks = 0;
        connect(&button, &QPushButton::clicked, this, [&] { ++clicks; });
        TQuery held;
        held.SetDatabaseName(persons.directory());
        held.SetSQL({QStringLiteral("SELECT instr(printf('%.*c', 1000000, 'a'), printf('%.*c', 20000, 'a') || 'b') AS r")});
        // The window system queues the person's input while the thread is held.
        std::thread person([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            QCoreApplication::postEvent(&typing, new QKeyEvent(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z")));
            const QPointF inside(5, 5);
            QCoreApplication::postEvent(&button, new QMouseEvent(QEvent::MouseButtonPress, inside, button.mapToGlobal(inside),
                                                                 Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(&button, new QMouseEvent(QEvent::MouseButtonRelease, inside, button.mapToGlobal(inside),
                                                                 Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        });
        QElapsedTimer clock;
        clock.start();
        held.Open();
        const qint64 heldMs = clock.elapsed();
        person.join();
        QVERIFY2(heldMs >= 100, qPrintable(QString::number(heldMs)));
        QCOMPARE(held.FieldByName(QStringLiteral("r"))->AsInteger(), 0);
        QTest::qWait(100);
        QCOMPARE(typing.text(), QString());
        QCOMPARE(clicks, 0);
        QTest::keyClick(&typing, Qt::Key_Z);
        QCOMPARE(typing.text(), QStringLiteral("z"));
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
    }

    // One step of the engine that never reaches a safe point (one long function call, in a
    // statement of the query window or in a generated column of the table the record editor
    // shows) runs off the windows' thread: the windows paint on meanwhile, and Escape hands them
    // back within half a second though the step goes on. The data set is as before the action;
    // the next call waits for the step's end, under the same discipline, and then works.
    void escapeGivesUpALongStep_data()
    {
        QTest::addColumn<bool>("editor"); // else the query window's statement
        QTest::newRow("a statement's one long function call") << false;
        QTest::newRow("the record editor's generated column") << true;
    }
    void escapeGivesUpALongStep()
    {
        QFETCH(bool, editor);
        Persons persons(false);
        // Seconds for one value, whoever reads it.
        const QString slow = QStringLiteral("instr(printf('%.*c', 6000000, 'a'), printf('%.*c', 20000, 'a') || %1)");
        const QString file = persons.directory() + QStringLiteral("/langsam.db");
        QCOMPARE(TableFixture::tryExec(file, QStringLiteral("CREATE TABLE langsam(\"Nr\" INTEGER PRIMARY KEY, \"Vorname\" TEXT, "
                                                            "\"Langsam\" INT GENERATED ALWAYS AS (%1) VIRTUAL);"
                                                            "INSERT INTO langsam(\"Nr\", \"Vorname\") VALUES (1, 'a'), (2, 'b'), (3, 'c')")
                                                 .arg(slow.arg(QStringLiteral("\"Vorname\"")))),
                 SQLITE_OK);
        TTable table;
        TQuery query;
        TDataSet *dataSet = &query;
        if (editor) {
            table.SetDatabaseName(persons.directory());
            table.SetTableName(QStringLiteral("langsam.db"));
            table.Open();
            QCOMPARE(table.FieldByName(QStringLiteral("Nr"))->AsInteger(), 1);
            dataSet = &table;
        } else {
            query.SetDatabaseName(persons.directory());
            query.SetSQL({QStringLiteral("SELECT %1 AS r").arg(slow.arg(QStringLiteral("'b'")))});
        }
        escapeAfter(300, m_window.get());
        QElapsedTimer sinceEscape;
        QTimer::singleShot(300, m_window.get(), [&] { sinceEscape.start(); });
        const Outcome outcome = timed([&] {
            if (editor)
                table.Next();
            else
                query.Open();
        });
        const qint64 back = sinceEscape.elapsed();
        QVERIFY2(outcome.kind == Outcome::Stopped, qPrintable(outcome.message));
        QVERIFY2(back <= 500, qPrintable(QString::number(back)));
        QVERIFY2(outcome.longestGap < 150, qPrintable(QString::number(outcome.longestGap)));
        // As before the action: on the first record, or the query closed.
        if (editor) {
            QCOMPARE(table.State(), dsBrowse);
            QCOMPARE(table.FieldByName(QStringLiteral("Nr"))->AsInteger(), 1);
        } else {
            QVERIFY(!query.Active());
        }
        // The step given up still runs: the next call waits for it with the windows alive.
        const Outcome next = timed([&] {
            if (editor) {
                table.Next();
            } else {
                query.SetSQL({QStringLiteral("SELECT 7 AS r")});
                query.Open();
            }
        });
        QVERIFY2(next.kind == Outcome::Done, qPrintable(next.message));
        QVERIFY2(next.longestGap < 150, qPrintable(QString::number(next.longestGap)));
        QCOMPARE(dataSet->FieldByName(editor ? QStringLiteral("Nr") : QStringLiteral("r"))->AsInteger(), editor ? 2 : 7);
    }

    // A walk of the program's own through a result of slow rows, which the engine reads on ahead
    // of it, stops on Escape as any wait does: the step is given up, the walk stays on the record
    // it reached, and goes on from there.
    void escapeStopsAWalkReadOnAhead()
    {
        Persons persons(false);
        TQuery query;
        query.SetDatabaseName(persons.directory());
        // Some milliseconds a row, for longer than the test waits.
        query.SetSQL({QStringLiteral(
            "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 100000)"
            " SELECT i, instr(printf('%.*c', 100000 + i % 2, 'a'), printf('%.*c', 1000, 'a') || 'b') AS r FROM c")});
        query.Open();
        QElapsedTimer sinceEscape;
        qint64 reached = 1;
        // Escape comes once the walk is past its first batch, into a wait for one read on ahead.
        const Outcome outcome = timed([&] {
            for (int steps = 0; steps < 3000; ++steps) {
                query.Next();
                reached = query.FieldByName(QStringLiteral("i"))->AsInteger();
                if (reached == 70) {
                    escapeAfter(150, m_window.get());
                    QTimer::singleShot(150, m_window.get(), [&] { sinceEscape.start(); });
                }
            }
        });
        const qint64 back = sinceEscape.elapsed();
        QVERIFY2(outcome.kind == Outcome::Stopped, qPrintable(outcome.message));
        QVERIFY2(back <= 500, qPrintable(QString::number(back)));
        QVERIFY2(outcome.longestGap < 150, qPrintable(QString::number(outcome.longestGap)));
        QVERIFY(reached > 64);
        QCOMPARE(query.FieldByName(QStringLiteral("i"))->AsInteger(), reached);
        QCOMPARE(query.RecNo(), reached);
        query.Next();
        QCOMPARE(query.FieldByName(QStringLiteral("i"))->AsInteger(), reached + 1);
    }

    // A walk over a result whose every row takes a moment (a slow function in the select): each
    // Next waits for its own record, not for a batch of those after it, and closing the result
    // while a row after it is being read waits for nothing.
    void walkOverSlowRowsWaitsForItsOwnRow()
    {
        Persons persons(false);
        TQuery query;
        query.SetDatabaseName(persons.directory());
        // About a fifth of a second a row.
        query.SetSQL({QStringLiteral(
            "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000)"
            " SELECT i, instr(printf('%.*c', 2000000 + i % 2, 'a'), printf('%.*c', 10000, 'a') || 'b') AS r FROM c")});
        QElapsedTimer row;
        row.start();
        query.Open();
        const qint64 rowMs = row.elapsed();
        for (int i = 2; i <= 4; ++i) {
            const Outcome next = timed([&] { query.Next(); });
            QVERIFY2(next.kind == Outcome::Done, qPrintable(next.message));
            QCOMPARE(query.FieldByName(QStringLiteral("i"))->AsInteger(), i);
            QVERIFY2(next.ms < 3 * rowMs + 200, qPrintable(QStringLiteral("%1 ms, a row %2 ms").arg(next.ms).arg(rowMs)));
        }
        const Outcome closed = timed([&] { query.Close(); });
        QVERIFY2(closed.ms < 100, qPrintable(QStringLiteral("%1 ms, a row %2 ms").arg(closed.ms).arg(rowMs)));
        // The result opens again at once after the row that was still being read.
        const Outcome opened = timed([&] { query.Open(); });
        QCOMPARE(query.FieldByName(QStringLiteral("i"))->AsInteger(), 1);
        QVERIFY2(opened.ms < 3 * rowMs + 200, qPrintable(QString::number(opened.ms)));
    }

    // The commit of a statement that changed a large table, and the rollback after Escape
    // stopped one, are single steps of the engine that must not be cut short: the windows paint
    // on under the wait cursor while they take, Escape during the commit changes nothing, and the
    // table is as the statement left it, or as before it.
    void commitAndRollbackKeepTheWindowsPainting_data()
    {
        QTest::addColumn<int>("escapeAt"); // ms, or -1 for none
        QTest::addColumn<bool>("changed");
        QTest::newRow("the commit") << -1 << true;
        QTest::newRow("the rollback after Escape") << 500 << false;
    }
    void commitAndRollbackKeepTheWindowsPainting()
    {
        QFETCH(int, escapeAt);
        QFETCH(bool, changed);
        Persons persons(false);
        const QString file = persons.directory() + QStringLiteral("/gross.db");
        TableFixture::exec(file, QStringLiteral("CREATE TABLE gross(Nr INTEGER PRIMARY KEY, Vorname TEXT, \"Alter\" INT);"
                                                "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM r WHERE i < 500000)"
                                                " INSERT INTO gross SELECT i, printf('%08d%.400c', i, 'x'), 1 FROM r"));
        TQuery update;
        update.SetDatabaseName(persons.directory());
        update.SetSQL({QStringLiteral("UPDATE \"gross.db\" SET \"Alter\" = \"Alter\" + 1, Vorname = lower(Vorname)")});
        int cursorShape = -1;
        QTimer cursorLook;
        connect(&cursorLook, &QTimer::timeout, this, [&] {
            if (QApplication::overrideCursor())
                cursorShape = QApplication::overrideCursor()->shape();
        });
        cursorLook.start(20);
        if (escapeAt >= 0)
            escapeAfter(escapeAt, m_window.get());
        const Outcome outcome = timed([&] { update.Open(); });
        cursorLook.stop();
        // A statement that returns no rows opens no cursor, as the query window knows.
        QVERIFY2(outcome.kind == (changed ? Outcome::OtherError : Outcome::Stopped), qPrintable(outcome.message));
        QVERIFY2(outcome.longestGap < 150,
                 qPrintable(QStringLiteral("%1 of %2 ms").arg(outcome.longestGap).arg(outcome.ms)));
        QCOMPARE(cursorShape, int(Qt::WaitCursor));
        QCOMPARE(TableFixture::read(file, QStringLiteral("SELECT sum(\"Alter\") FROM gross")),
                 QString::number(changed ? 1000000 : 500000));
        QVERIFY(persons.writableByOthers());
    }

    // Arriving on a record with a very large value (a memo of tens of megabytes, a name of
    // megabytes that another tool stored): the windows paint on while the controls take it (the
    // seconds that Qt takes to make a document of it, and to let go of it, pass off the windows'
    // thread); the value shown is the whole value, and it goes back unchanged when the record is
    // posted. The bound on the pause is loose: what is left of it is Qt's own, in the windows'
    // thread, and bench_waits measures it.
    void arrivingOnAVeryLargeValue_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value"); // SQL for the value
        QTest::addColumn<int>("length");
        QTest::newRow("a memo of 30 MB in lines")
            << QStringLiteral("Eigenschaften")
            << QStringLiteral("replace(printf('%.*c', 500000, 'x'), 'x', "
                              "'Eine Zeile eines langen Protokolls, wie es ein Programm schreibt.' || char(10))")
            << 500000 * 66;
        // A line longer than a control can lay out in a moment is shown cut, read-only.
        QTest::newRow("a memo of one line of 30 MB")
            << QStringLiteral("Eigenschaften") << QStringLiteral("replace(printf('%.*c', 3000000, 'x'), 'x', 'Wort neun ')")
            << 3000000 * 10;
        QTest::newRow("a memo of one line of 500 kB")
            << QStringLiteral("Eigenschaften") << QStringLiteral("replace(printf('%.*c', 50000, 'x'), 'x', 'Wort neun ')")
            << 50000 * 10;
        QTest::newRow("a name of 5 MB") << QStringLiteral("Vorname")
                                        << QStringLiteral("replace(printf('%.*c', 500000, 'x'), 'x', 'Anna Maria')")
                                        << 500000 * 10;
    }
    void arrivingOnAVeryLargeValue()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(int, length);
        Persons persons(false);
        TableFixture::exec(persons.file(), QStringLiteral("UPDATE namen SET \"%1\" = %2 WHERE Nr = 2").arg(field, value));
        QWidget window;
        window.resize(400, 300);
        TTable table;
        table.SetDatabaseName(persons.directory());
        table.SetTableName(QStringLiteral("namen.db"));
        TDataSource source;
        source.SetDataSet(&table);
        auto *name = new TDBEdit(&window);
        name->setGeometry(10, 10, 200, 24);
        name->SetDataSource(&source);
        name->SetDataField(QStringLiteral("Vorname"));
        auto *memo = new TDBMemo(&window);
        memo->setGeometry(10, 40, 380, 200);
        memo->SetDataSource(&source);
        memo->SetDataField(QStringLiteral("Eigenschaften"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        table.Open();
        auto shown = [&] { return field == QLatin1String("Vorname") ? name->text() : memo->toPlainText(); };
        const Outcome there = timed([&] {
            table.Next();
            window.repaint();
        });
        QVERIFY2(there.kind == Outcome::Done, qPrintable(there.message));
        QVERIFY2(there.longestGap <= 300, qPrintable(QString::number(there.longestGap)));
        // The memo shows a value of lines whole; a line too long to show shows its start,
        // read-only, and Ctrl+C copies the whole value.
        QWidget *control = field == QLatin1String("Vorname") ? static_cast<QWidget *>(name) : memo;
        if (QTest::currentDataTag() == QLatin1String("a memo of 30 MB in lines")) {
            QCOMPARE(shown().size(), qsizetype(length));
            QVERIFY(!memo->isReadOnly());
        } else {
            QVERIFY(control->property("readOnly").toBool());
            QVERIFY(shown().endsWith(QChar(0x2026)));
            QVERIFY(shown().size() < 40000);
            QVERIFY(table.FieldByName(field)->AsString().startsWith(shown().chopped(1)));
            QTest::keyClick(control, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QGuiApplication::clipboard()->text().size(), qsizetype(length));
        }
        // And away again, to the record after it.
        const Outcome away = timed([&] {
            table.Next();
            window.repaint();
        });
        QVERIFY2(away.longestGap <= 300, qPrintable(QString::number(away.longestGap)));
        QCOMPARE(shown(), table.FieldByName(field)->AsString());
        // Back on it, an edit of another field posts the large value as it was.
        table.Prior();
        table.Edit();
        table.FieldByName(QStringLiteral("Alter"))->SetAsInteger(52);
        table.Post();
        QCOMPARE(TableFixture::read(persons.file(), QStringLiteral("SELECT length(\"%1\") || '/' || \"Alter\" FROM namen "
                                                                   "WHERE Nr = 2")
                                                        .arg(field)),
                 QStringLiteral("%1/52").arg(length));
        if (QTest::currentDataTag() != QLatin1String("a memo of 30 MB in lines"))
            return;
        // A key typed at its end posts the lines as they were, and the key.
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(memo, QStringLiteral("X"));
        table.Post();
        QCOMPARE(TableFixture::read(persons.file(), QStringLiteral("SELECT length(\"%1\") || '/' || (length(\"%1\") - "
                                                                   "length(replace(\"%1\", char(10), ''))) || '/' || "
                                                                   "substr(\"%1\", -2) FROM namen WHERE Nr = 2")
                                                        .arg(field)),
                 QStringLiteral("%1/500000/\nX").arg(length + 1));
    }

    // Escape while the server has stopped answering altogether (its processes stopped, as when its
    // host drops off the network): the cancel gets no answer, so the connection is given up and
    // the windows are back at once; once the server answers again, the next statement connects
    // anew and runs.
    void escapeWhileTheServerIsFrozen()
    {
        ServerFixture server;
        makeServerPersons(server);
        TQuery backend;
        backend.SetDatabaseName(server.directory());
        backend.SetSQL({QStringLiteral("SELECT pg_backend_pid() AS p")});
        backend.Open();
        const pid_t serving = pid_t(backend.FieldByName(QStringLiteral("p"))->AsInteger());
        backend.Close();
        // The server's postmaster, which takes the cancel's connection: the backend's parent.
        const pid_t postmaster = parentOf(serving);
        QVERIFY(postmaster > 1);
        // Whatever happens to the test, the server answers again after a few seconds.
        ServerFreeze frozen({postmaster, serving}, 4);
        TQuery slow;
        slow.SetDatabaseName(server.directory());
        slow.SetSQL({QString::fromLatin1(SlowServerRow)});
        QTimer::singleShot(300, m_window.get(), [&] { frozen.freeze(); });
        escapeAfter(600, m_window.get());
        const Outcome outcome = timed([&] { slow.Open(); });
        frozen.end();
        QVERIFY2(outcome.kind == Outcome::Stopped, qPrintable(outcome.message));
        // Escape at 600 ms, the cancel's grace, and a poll.
        QVERIFY2(outcome.ms < 600 + 500 + 200, qPrintable(QString::number(outcome.ms)));
        QVERIFY2(outcome.longestGap < 200, qPrintable(QString::number(outcome.longestGap)));
        QVERIFY(!slow.Active());
        TQuery after;
        after.SetDatabaseName(server.directory());
        after.SetSQL({QStringLiteral("SELECT count(*) AS n FROM namen.db")});
        after.Open();
        QCOMPARE(after.FieldByName(QStringLiteral("n"))->AsInteger(), 3);
    }

    // Escape on a move against a server that stopped answering gives the connection up; the
    // looks for other sessions' changes, which nobody asked for, do not connect again and wait
    // for the server under the wait cursor: the person's next action does, once it answers.
    void noLookWaitsForAServerGivenUp()
    {
        ServerFixture server;
        makeServerPersons(server);
        TTable table;
        table.SetDatabaseName(server.directory());
        table.SetTableName(QStringLiteral("namen.db"));
        table.Open();
        TDataSource source;
        source.SetDataSet(&table);
        SeenLink seen;
        seen.SetDataSource(&source);
        const std::vector<pid_t> processes = serverProcesses(server);
        QVERIFY(processes.size() > 1);
        // Whatever happens to the test, the server answers again after a while.
        ServerFreeze frozen(processes, 10);
        frozen.freeze();
        escapeAfter(600, m_window.get());
        const Outcome outcome = timed([&] { table.Next(); });
        QVERIFY2(outcome.kind == Outcome::Stopped, qPrintable(outcome.message));
        // Past the looks' pace of two seconds: no wait cursor, the windows free.
        bool waited = false;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] { waited = waited || QApplication::overrideCursor(); });
        sampler.start(20);
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(3500);
        sampler.stop();
        const qint64 took = clock.elapsed();
        frozen.end();
        QVERIFY(!waited);
        QVERIFY2(took < 3800, qPrintable(QString::number(took)));
        // The server answers again: the next move connects and goes on.
        table.Next();
        QCOMPARE(table.FieldByName(QStringLiteral("Nr"))->AsInteger(), 2);
    }

    // Escape on a post while the server has stopped answering, after the change was sent: the
    // server may carry it out when it answers again, so the person is told that it may be saved,
    // not that it was stopped; the edit stays. Saving it again once the server answers, or
    // cancelling it and editing the record as it was shown, is refused, overwriting nothing, and
    // the box says that the change not confirmed may be what changed the record, not another
    // program (whose same change could not be told from it); Refresh shows what the server holds.
    void postStoppedAgainstAFrozenServer_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("saved again") << false;
        QTest::newRow("cancelled, then edited anew") << true;
    }
    void postStoppedAgainstAFrozenServer()
    {
        QFETCH(bool, cancelled);
        ServerFixture server;
        makeServerPersons(server);
        TTable table;
        table.SetDatabaseName(server.directory());
        table.SetTableName(QStringLiteral("namen.db"));
        table.Open();
        // The same change once, so that the post's statement is prepared and the frozen server
        // gets the change itself.
        table.Edit();
        table.FieldByName(QStringLiteral("Vorname"))->SetAsString(QStringLiteral("Anne"));
        table.Post();
        table.Edit();
        table.FieldByName(QStringLiteral("Vorname"))->SetAsString(QStringLiteral("Annika"));
        const std::vector<pid_t> processes = serverProcesses(server);
        QVERIFY(processes.size() > 1);
        Outcome outcome;
        {
            ServerFreeze frozen(processes, 10);
            frozen.freeze();
            escapeAfter(600, m_window.get());
            outcome = timed([&] { table.Post(); });
        }
        QVERIFY2(outcome.kind == Outcome::EngineError, qPrintable(outcome.message));
        QVERIFY2(outcome.message.contains(QStringLiteral("vielleicht gespeichert")), qPrintable(outcome.message));
        QVERIFY2(outcome.ms < 600 + 500 + 200, qPrintable(QString::number(outcome.ms)));
        QCOMPARE(table.State(), dsEdit);
        QCOMPARE(table.FieldByName(QStringLiteral("Vorname"))->AsString(), QStringLiteral("Annika"));
        // The server, answering again, carries the change out, unless the cancel sent meanwhile
        // reaches it first; where it does, the change is made here as the server would have made it.
        QTRY_COMPARE_WITH_TIMEOUT(runningOnServer(server, QStringLiteral("UPDATE%")), QStringLiteral("0"), 5000);
        server.exec(QStringLiteral("UPDATE namen SET \"Vorname\" = 'Annika' WHERE \"Nr\" = 1"));
        if (cancelled) {
            table.Cancel();
            QCOMPARE(table.FieldByName(QStringLiteral("Vorname"))->AsString(), QStringLiteral("Anne"));
            table.Edit();
            table.FieldByName(QStringLiteral("Famname"))->SetAsString(QStringLiteral("Neu"));
        }
        const Outcome refused = timed([&] { table.Post(); });
        QVERIFY2(refused.message.contains(QStringLiteral("nicht bestätigt")), qPrintable(refused.message));
        QCOMPARE(server.read(QStringLiteral("SELECT \"Vorname\" || ' ' || \"Famname\" FROM namen WHERE \"Nr\" = 1")),
                 QStringLiteral("Annika Becker"));
        table.Cancel();
        table.Refresh();
        QCOMPARE(table.FieldByName(QStringLiteral("Vorname"))->AsString(), QStringLiteral("Annika"));
        table.Next();
        QCOMPARE(table.FieldByName(QStringLiteral("Nr"))->AsInteger(), 2);
    }

    // The same for a change made in the query window: a statement that the server stops
    // answering while it works may be carried out.
    void changeStoppedAgainstAFrozenServer()
    {
        ServerFixture server;
        makeServerPersons(server);
        // Connected, and the table known, before the server stops.
        TQuery change;
        change.SetDatabaseName(server.directory());
        change.SetSQL({QStringLiteral("UPDATE namen.db SET \"Alter\" = 35 WHERE \"Nr\" = 1")});
        change.ExecSQL();
        change.SetSQL({QStringLiteral("UPDATE namen.db SET \"Alter\" = \"Alter\" + 1 WHERE \"Nr\" = 1 "
                                      "AND pg_sleep(0.5) IS NOT NULL")});
        const std::vector<pid_t> processes = serverProcesses(server);
        QVERIFY(processes.size() > 1);
        Outcome outcome;
        {
            ServerFreeze frozen(processes, 10);
            QTimer::singleShot(200, m_window.get(), [&] { frozen.freeze(); });
            escapeAfter(600, m_window.get());
            outcome = timed([&] { change.ExecSQL(); });
        }
        QVERIFY2(outcome.kind == Outcome::EngineError, qPrintable(outcome.message));
        QVERIFY2(outcome.message.contains(QStringLiteral("vielleicht gespeichert")), qPrintable(outcome.message));
        QVERIFY2(outcome.ms < 600 + 500 + 200, qPrintable(QString::number(outcome.ms)));
        // Whether it was depends on whether the cancel sent meanwhile reached the server first.
        QTRY_COMPARE_WITH_TIMEOUT(runningOnServer(server, QStringLiteral("UPDATE%")), QStringLiteral("0"), 5000);
        const QString age = server.read(QStringLiteral("SELECT \"Alter\" FROM namen WHERE \"Nr\" = 1"));
        QVERIFY2(age == QLatin1String("35") || age == QLatin1String("36"), qPrintable(age));
    }

    // Connecting to a server that never answers: the windows paint meanwhile, and it ends with the
    // "not reachable" text within its connect timeout, or at once on Escape; the opens that follow
    // right after an Escape (the other windows' at start-up) give up at once instead of waiting
    // again, and a later action tries the server again.
    void connectingToSilentServer()
    {
        SilentServer silent;
        ServerFixture server;
        const QString silentServer =
            QStringLiteral("host=127.0.0.1 port=%1 dbname=x user=x connect_timeout=2").arg(silent.port());
        // A second directory on the same server, in another schema (the query window's words).
        const QString words = QDir(server.root()).filePath(QStringLiteral("words"));
        QDir().mkpath(words);
        server.writeMap(QStringLiteral("[%1]\nserver = %2\nschema = words\n").arg(words, silentServer), silentServer);
        BoxRecorder boxes(*m_application);
        auto open = [&](const QString &directory) {
            TTable table;
            table.SetDatabaseName(directory);
            table.SetTableName(QStringLiteral("namen.db"));
            table.Open();
        };
        const Outcome timedOut = timed([&] { open(server.directory()); });
        QCOMPARE(timedOut.kind, Outcome::EngineError);
        QVERIFY2(timedOut.message.contains(QStringLiteral("nicht zu erreichen")), qPrintable(timedOut.message));
        QVERIFY2(timedOut.ms >= 1500 && timedOut.ms < 6000, qPrintable(QString::number(timedOut.ms)));
        QVERIFY2(timedOut.longestGap < 1000, qPrintable(QString::number(timedOut.longestGap)));

        escapeAfter(300, m_window.get());
        const Outcome stopped = timed([&] { open(server.directory()); });
        QCOMPARE(stopped.kind, Outcome::Stopped);
        QVERIFY2(stopped.ms < 1500, qPrintable(QString::number(stopped.ms)));
        for (const QString &directory : {server.directory(), words}) {
            const Outcome following = timed([&] { open(directory); });
            QCOMPARE(following.kind, Outcome::Stopped);
            QVERIFY2(following.ms < 300, qPrintable(QString::number(following.ms)));
        }
        QTest::qWait(1200);
        const Outcome later = timed([&] { open(words); });
        QCOMPARE(later.kind, Outcome::EngineError);
        QVERIFY(boxes.boxes.empty());
    }

    // A long wait while no window of the program is shown yet (a server that does not answer at
    // start-up): a small window says that the program waits, takes the Escape, and goes.
    void waitWindowWhileNothingIsShown()
    {
        Persons persons(false);
        TQuery query;
        query.SetDatabaseName(persons.directory());
        query.SetSQL({QString::fromLatin1(SlowCount)});
        m_window->hide();
        QString text;
        QTimer::singleShot(800, qApp, [&] {
            if (QWidget *window = waitWindow()) {
                text = qobject_cast<QLabel *>(window)->text();
                QTest::keyClick(window, Qt::Key_Escape);
            }
        });
        const Outcome outcome = timed([&] { query.Open(); });
        m_window->show();
        QCOMPARE(outcome.kind, Outcome::Stopped);
        QCOMPARE(text, QStringLiteral("Bitte warten … (Esc bricht ab)"));
        QVERIFY(!waitWindow());
    }

    // A wait that knows what it waits for says so over the program's windows, without taking the
    // focus from them, until it ends.
    void waitSaysWhatItWaitsFor()
    {
        QVERIFY(m_window->isVisible());
        m_window->activateWindow();
        QTRY_VERIFY(m_window->isActiveWindow());
        WaitIndicator indicator;
        indicator.Waiting(WaitIndicator::WindowAfterMs + 10);
        QVERIFY(!waitWindow());
        indicator.Explains(QStringLiteral("Die Änderung wartet auf die Bestätigung des Standby-Servers …"));
        indicator.Waiting(WaitIndicator::WindowAfterMs + 20);
        QWidget *shown = waitWindow();
        QVERIFY(shown);
        QCOMPARE(qobject_cast<QLabel *>(shown)->text(),
                 QStringLiteral("Die Änderung wartet auf die Bestätigung des Standby-Servers … (Esc bricht ab)"));
        QVERIFY(shown->testAttribute(Qt::WA_ShowWithoutActivating));
        // Over the window the person acted in.
        QVERIFY(m_window->frameGeometry().contains(shown->geometry().center()));
        indicator.Explains({});
        indicator.Ended(WaitIndicator::WindowAfterMs + 30);
        QVERIFY(!waitWindow());
    }

    // What a call waited for ends with the call: a wait that follows, of the engine or of the
    // windows' own, does not say it.
    void whatACallWaitedForEndsWithIt()
    {
        engineCall([] { engine::setWaitReason(engine::WaitReason::StandbyConfirmation); });
        QCOMPARE(engine::waitReason(), engine::WaitReason::Unknown);
    }

    // A result too large for the temporary directory (TMPDIR, a small disk here): the reading
    // stops and lets go of its files first, then one box names the directory and the rows read,
    // and those rows stay the result.
    void fullTemporaryDirectoryStopsReadOnce()
    {
        Persons persons(false);
        SmallDisk disk(persons.directory() + QStringLiteral("/../tmp"), "size=1m");
        SKIP_UNLESS_MOUNTED(disk);
        const QString tmpdir = QDir(persons.directory() + QStringLiteral("/../tmp")).canonicalPath();
        const QByteArray oldTmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmpdir.toUtf8());
        BoxRecorder boxes(*m_application);
        TQuery query;
        query.SetDatabaseName(persons.directory());
        // 200 MB of rows, read from the persons file.
        query.SetSQL({QStringLiteral("WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM r WHERE i < 2000) "
                                     "SELECT r.i, zeroblob(100000) AS b FROM r, \"namen.db\" n WHERE n.Nr = 1")});
        query.Open();
        QTRY_VERIFY_WITH_TIMEOUT(!query.Reading(), 20000);
        QTest::qWait(100);
        qputenv("TMPDIR", oldTmpdir);
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        const QString text = boxes.boxes[0].Text;
        const qint64 rows = query.FetchedRecordCount();
        QVERIFY(rows > 0 && rows < 2000);
        QVERIFY2(text.contains(tmpdir), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral(" %1 Zeilen").arg(rows)), qPrintable(text));
        QVERIFY(persons.writableByOthers());
        query.Last();
        QCOMPARE(query.RecNo(), rows);
        QCOMPARE(query.Fields(0)->AsString(), QString::number(rows));
    }

    // Closing the window of a result still being read stops the reading at once and lets go of
    // its files (or its statement on the server); the rows read so far stay.
    void closingWindowStopsRead_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("sql");
        QTest::newRow("table file") << false
                                    << QStringLiteral("WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM r) "
                                                      "SELECT i, (SELECT Vorname FROM \"namen.db\" WHERE Nr = 1) FROM r");
        QTest::newRow("server") << true << QStringLiteral("SELECT generate_series(1, 2000000000) AS i");
    }
    void closingWindowStopsRead()
    {
        QFETCH(bool, server);
        QFETCH(QString, sql);
        Persons persons(server);
        QWidget window;
        TQuery query;
        query.SetDatabaseName(persons.directory());
        query.SetSQL({sql});
        TDataSource source;
        source.SetDataSet(&query);
        TDBGrid grid(&window);
        grid.SetDataSource(&source);
        window.show();
        query.Open();
        QTest::qWait(200);
        QVERIFY(query.Reading());
        window.close();
        QVERIFY(!query.Reading());
        QVERIFY(query.Active());
        const qint64 rows = query.FetchedRecordCount();
        QVERIFY(rows > 0);
        QTest::qWait(100);
        QCOMPARE(query.FetchedRecordCount(), rows);
        QVERIFY(persons.writableByOthers());
        if (server)
            QCOMPARE(runningOnServer(*persons.server(), QStringLiteral("%generate_series(1, 2000000000)%")), QStringLiteral("0"));
        // Shown again, it shows what it had.
        window.show();
        QTest::qWait(50);
        QCOMPARE(query.FetchedRecordCount(), rows);
    }

private:
    std::unique_ptr<TApplication> m_application;
    std::unique_ptr<QWidget> m_window;
};

PLATFORM_TEST_MAIN(tst_Waits)
#include "tst_waits.moc"
