// Another program holding a table file (a read transaction, a write transaction, an exclusive
// lock) while a table opens, posts or refreshes and while a query runs: a table's work ends with
// success or an engine error within the bounded wait, never a hang; a query waits until the lock
// goes (or Escape), and the file is intact afterwards.
#include "DBErrors.h"
#include "files/Session.h"
#include "TableFixture.h"
#include "Waits.h"
#include "TQuery.h"
#include "TTable.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// The holder: its lock lasts until it is destroyed.
class Holder
{
public:
    // seconds: how long the lock is held at most (0: until the holder is destroyed).
    Holder(const QString &file, const QString &mode, int seconds = 0)
    {
        QStringList arguments{file, mode};
        if (seconds > 0)
            arguments << QString::number(seconds);
        m_process.start(QStringLiteral(LOCKHOLDER), arguments);
        m_process.waitForStarted(5000);
        while (!m_process.canReadLine() && m_process.waitForReadyRead(5000)) {
        }
        m_held = m_process.readLine().trimmed() == "held";
    }
    ~Holder()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    bool held() const { return m_held; }

private:
    QProcess m_process;
    bool m_held = false;
};

std::unique_ptr<TTable> openTable(const QString &dir)
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(dir);
    table->SetTableName(QStringLiteral("t.db"));
    table->Open();
    return table;
}

} // namespace

class tst_Locks : public QObject
{
    Q_OBJECT

private slots:
    // The engine's objects are looked at where the engine's thread has nothing left to do.
    void cleanup()
    {
        AwaitEngineAtRest();
        engine::Session::shutdownIfIdle();
    }

    void boundedWait_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("succeeds");
        const struct
        {
            const char *mode;
            const char *operation;
            bool succeeds;
        } cases[] = {
            {"read", "open", true},       {"read", "post", false},       {"read", "refresh", true},
            {"read", "query", true},      {"write", "open", true},       {"write", "post", false},
            {"write", "refresh", true},   {"write", "query", true},      {"exclusive", "open", false},
            {"exclusive", "post", false}, {"exclusive", "refresh", false}, {"exclusive", "query", true},
            {"write", "query writing it from another file", true},
        };
        for (const auto &c : cases)
            QTest::addRow("%s lock, %s", c.mode, c.operation) << c.mode << c.operation << c.succeeds;
    }

    void boundedWait()
    {
        QFETCH(QString, mode);
        QFETCH(QString, operation);
        QFETCH(bool, succeeds);
        TableFixture fixture;
        const QString file = fixture.path(QStringLiteral("t.db"));
        TableFixture::exec(file, QStringLiteral("CREATE TABLE t (name TEXT, n INTEGER);"
                                                "INSERT INTO t VALUES ('Anna', 1), ('Bernd', 2);"));
        std::unique_ptr<TTable> table;
        if (operation != QLatin1String("open") && operation != QLatin1String("query"))
            table = openTable(fixture.root());

        QString failure;
        QElapsedTimer timer;
        // A statement that someone typed waits for the lock as long as it takes: the other
        // program lets go after three seconds, past the table's bound.
        const bool untilReleased = operation.startsWith(QLatin1String("query")) && mode != QLatin1String("read")
                                   && (mode == QLatin1String("exclusive") || operation != QLatin1String("query"));
        {
            Holder holder(file, mode, untilReleased ? 3 : 0);
            QVERIFY(holder.held());
            timer.start();
            try {
                if (operation == QLatin1String("open")) {
                    table = openTable(fixture.root());
                } else if (operation == QLatin1String("post")) {
                    table->Edit();
                    table->FieldByName(QStringLiteral("n"))->SetAsInteger(10);
                    table->Post();
                } else if (operation == QLatin1String("refresh")) {
                    table->Refresh();
                } else if (operation == QLatin1String("query")) {
                    TQuery query;
                    query.SetDatabaseName(fixture.root());
                    query.SetSQL({QStringLiteral("SELECT * FROM t.db")});
                    query.Open();
                    query.Last();
                } else {
                    TableFixture::exec(fixture.path(QStringLiteral("andere.db")),
                                       QStringLiteral("CREATE TABLE andere (name TEXT, n INTEGER);"
                                                      "INSERT INTO andere VALUES ('Clara', 3);"));
                    TQuery query;
                    query.SetDatabaseName(fixture.root());
                    query.SetSQL({QStringLiteral("INSERT INTO t.db SELECT * FROM andere.db")});
                    query.ExecSQL();
                }
            } catch (const EDBEngineError &error) {
                failure = error.Message();
            }
        }
        const qint64 waited = timer.elapsed();
        QVERIFY2(waited < engine::Session::BusyTimeoutMs + 3000, qPrintable(QString::number(waited)));
        if (untilReleased)
            QVERIFY2(waited >= engine::Session::BusyTimeoutMs + 500, qPrintable(QString::number(waited)));
        QCOMPARE(failure.isEmpty(), succeeds);
        // The message names the file locked, by its drive letter as the windows name it.
        if (!succeeds)
            QCOMPARE(failure, QStringLiteral("Die Datei 'c:\\t.db' (%1) ist von einem anderen Programm gesperrt "
                                             "(database is locked)")
                                  .arg(file));

        // Once the other program lets go, the same work goes through and the file is intact.
        if (operation == QLatin1String("post")) {
            if (table->State() != dsEdit)
                table->Edit();
            table->FieldByName(QStringLiteral("n"))->SetAsInteger(10);
            table->Post();
            QCOMPARE(TableFixture::read(file, QStringLiteral("SELECT n FROM t WHERE rowid = 1")), QStringLiteral("10"));
        }
        QCOMPARE(TableFixture::read(file, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        // The writing statement, once the lock went, added its row.
        const bool wrote = operation == QLatin1String("query writing it from another file");
        QCOMPARE(TableFixture::read(file, QStringLiteral("SELECT count(*) FROM t")), QString::number(wrote ? 3 : 2));
    }

    // Another program writes a file while a query's result from it is shown: the write goes
    // through within its busy timeout, as soon as the result is read; the result stays as read.
    void writeWhileAResultIsShown()
    {
        TableFixture fixture;
        const QString file = fixture.path(QStringLiteral("t.db"));
        TableFixture::exec(file, QStringLiteral("CREATE TABLE t (name TEXT, n INTEGER);"
                                                "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c LIMIT 200000)"
                                                " INSERT INTO t SELECT 'Name ' || i, i FROM c;"));
        TQuery query;
        query.SetDatabaseName(fixture.root());
        query.SetSQL({QStringLiteral("SELECT * FROM t.db")});
        query.Open();
        QVERIFY(query.Reading());
        QProcess writer;
        writer.start(QStringLiteral("sqlite3"), {file, QStringLiteral(".timeout %1").arg(engine::Session::BusyTimeoutMs),
                                                 QStringLiteral("UPDATE t SET n = -1 WHERE rowid = 1")});
        QVERIFY(writer.waitForStarted(5000));
        writer.closeWriteChannel();
        QTRY_VERIFY(!query.Reading());
        QTRY_VERIFY_WITH_TIMEOUT(writer.state() == QProcess::NotRunning, engine::Session::BusyTimeoutMs + 3000);
        QVERIFY2(writer.exitCode() == 0, writer.readAllStandardError().constData());
        QCOMPARE(TableFixture::read(file, QStringLiteral("SELECT n FROM t WHERE rowid = 1")), QStringLiteral("-1"));
        QCOMPARE(query.RecordCount(), 200000);
        QCOMPARE(query.FieldByName(QStringLiteral("n"))->AsInteger(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_Locks)
#include "tst_locks.moc"
