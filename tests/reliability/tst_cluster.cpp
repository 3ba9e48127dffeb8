// A server database on a cluster of two: a primary and a synchronous hot standby, named in the map
// by one line with both hosts. On the standby alone the record editor only browses; through a
// failover (the primary stopped fast, the standby promoted) twenty editors each meet at most one
// error box, then go on against the new primary, and every post they were told of is there, none
// twice.
#include "DBErrors.h"
#include "DataSetChecks.h"
#include "ServerFixture.h"
#include "TQuery.h"
#include "TTable.h"
#include "Waits.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The cluster's hosts (the primary's socket directory, then the standby's), as ctest names them.
QString clusterHosts()
{
    return QString::fromUtf8(qgetenv("DATBROWSER_TEST_CLUSTER"));
}

QString line(const QString &hosts, const QString &attributes)
{
    return QStringLiteral("host=%1 port=5432 user=datbrowser dbname=datbrowser %2").arg(hosts, attributes);
}

// The first value that sql reads through a connection of its own, "<error> ..." where it fails.
QString readThrough(const QString &connection, const QString &sql)
{
    PGconn *conn = ServerFixture::connect(connection);
    PGresult *result = PQexec(conn, sql.toUtf8().constData());
    QString value = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0
                        ? QString::fromUtf8(PQgetvalue(result, 0, 0))
                        : QStringLiteral("<error> ") + QString::fromUtf8(PQresultErrorMessage(result));
    PQclear(result);
    PQfinish(conn);
    return value;
}

// The standby stopped (halt) or started again (resume).
void standby(const char *action)
{
    const QByteArray command = QString::fromUtf8(qgetenv("DATBROWSER_TEST_STANDBY_CTL")).arg(QLatin1String(action)).toUtf8();
    QCOMPARE(std::system(command.constData()), 0);
}

// Stands in for the windows' wait handler: hears what a wait is for, and stops it as Escape does
// a moment after it was told; one that is never told is stopped after a while all the same.
class StoppingHandler : public TWaitHandler
{
public:
    QStringList explained;

    bool Waiting(qint64 elapsedMs) override
    {
        return (m_told.isValid() && m_told.elapsed() >= 300) || elapsedMs >= 8000;
    }
    void Paused(bool) override {}
    void Ended(qint64) override { m_told.invalidate(); }
    void Explains(const QString &what) override
    {
        explained << what;
        if (!what.isEmpty())
            m_told.start();
    }

private:
    QElapsedTimer m_told;
};

struct Editor
{
    std::unique_ptr<QProcess> process;
    int acknowledged = 0;
    int errors = 0;        // other than conflicts: the failover's
    qint64 longestGap = 0; // the longest time between two acknowledged posts
};

} // namespace

class tst_Cluster : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(clusterHosts().contains(QLatin1Char(',')), "DATBROWSER_TEST_CLUSTER names no cluster: run through ctest");
        qputenv("PGPASSFILE", "/nonexistent");
    }

    // Reached alone, the standby serves reads: the record editor browses (its changes disabled,
    // as for a role that may only read), the query window reads, and a change typed there is
    // refused in German. The same line with both hosts and read-write reaches the primary.
    void standbyIsBrowseOnly()
    {
        ServerFixture server;
        server.exec(QStringLiteral("CREATE TABLE namen (nr integer PRIMARY KEY, name text); INSERT INTO namen VALUES (1, 'Anna'), (2, 'Bernd')"));
        const QString standby = clusterHosts().section(QLatin1Char(','), 1);
        // The standby has flushed the commit; it shows it once it has replayed it.
        QTRY_COMPARE_WITH_TIMEOUT(readThrough(line(standby, {}), QStringLiteral("SELECT count(*) FROM %1.namen").arg(server.schema())),
                                  QStringLiteral("2"), 10000);

        server.writeMap({}, line(standby, QStringLiteral("target_session_attrs=any")));
        TTable table;
        table.SetDatabaseName(server.directory());
        table.SetTableName(QStringLiteral("namen.db"));
        table.Open();
        QVERIFY(!table.CanModify());
        table.Last();
        QCOMPARE(table.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("Bernd"));
        QCOMPARE(failure([&] { table.Edit(); }), QStringLiteral("Eine schreibgeschützte Datenmenge kann nicht geändert werden"));
        TQuery reads;
        reads.SetDatabaseName(server.directory());
        reads.SetSQL({QStringLiteral("SELECT name FROM namen.db ORDER BY nr")});
        reads.Open();
        QCOMPARE(reads.Fields(0)->AsString(), QStringLiteral("Anna"));
        TQuery writes;
        writes.SetDatabaseName(server.directory());
        writes.SetSQL({QStringLiteral("UPDATE namen.db SET name = 'x'")});
        const QString refused = failure([&] { writes.ExecSQL(); });
        QVERIFY2(refused.startsWith(QStringLiteral("engine: Der Datenbankserver nimmt keine Änderungen an; er kann nur gelesen werden")),
                 qPrintable(refused));

        server.writeMap({}, line(clusterHosts(), QStringLiteral("target_session_attrs=read-write")));
        TTable primary;
        primary.SetDatabaseName(server.directory());
        primary.SetTableName(QStringLiteral("namen.db"));
        primary.Open();
        QVERIFY(primary.CanModify());
    }

    // With its synchronous standby stopped, the primary's commits wait for it with no end: the
    // wait says so, and a post, a delete or a statement that Escape ends there is saved on the
    // primary alone, which one box says each time; the record shows what the server holds.
    void commitsNoStandbyConfirmed()
    {
        ServerFixture server;
        server.exec(QStringLiteral("CREATE TABLE namen (nr integer PRIMARY KEY, name text);"
                                   "INSERT INTO namen VALUES (1, 'Anna'), (2, 'Bernd'), (3, 'Clara')"));
        server.writeMap({}, line(clusterHosts(), QStringLiteral("target_session_attrs=read-write")));
        TTable table;
        table.SetDatabaseName(server.directory());
        table.SetTableName(QStringLiteral("namen.db"));
        table.Open();
        const QString unconfirmed = QStringLiteral("engine: Die Änderung ist auf dem Datenbankserver gespeichert, aber von "
                                                   "seinem Standby-Server nicht bestätigt: fällt der Datenbankserver jetzt "
                                                   "aus, kann sie verloren gehen");
        const QString waitsFor = QStringLiteral("Die Änderung wartet auf die Bestätigung des Standby-Servers …");
        standby("halt");
        // The standby comes back before the fixture drops its schema, whatever fails here.
        struct Resume
        {
            ~Resume() { standby("resume"); }
        } resume;
        StoppingHandler post;
        SetWaitHandler(&post);
        table.Edit();
        table.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Anja"));
        QCOMPARE(failure([&] { table.Post(); }), unconfirmed);
        QCOMPARE(post.explained.value(0), waitsFor);
        QCOMPARE(table.State(), dsBrowse);
        QCOMPARE(table.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("Anja"));
        QCOMPARE(server.read(QStringLiteral("SELECT name FROM namen WHERE nr = 1")), QStringLiteral("Anja"));

        StoppingHandler remove;
        SetWaitHandler(&remove);
        table.Last();
        QCOMPARE(failure([&] { table.Delete(); }), unconfirmed);
        QCOMPARE(remove.explained.value(0), waitsFor);
        QCOMPARE(server.read(QStringLiteral("SELECT string_agg(nr::text, ',' ORDER BY nr) FROM namen")), QStringLiteral("1,2"));

        StoppingHandler statement;
        SetWaitHandler(&statement);
        TQuery writes;
        writes.SetDatabaseName(server.directory());
        writes.SetSQL({QStringLiteral("UPDATE namen.db SET name = 'Bernhard' WHERE nr = 2")});
        QCOMPARE(failure([&] { writes.ExecSQL(); }), unconfirmed);
        QCOMPARE(statement.explained.value(0), waitsFor);
        QCOMPARE(server.read(QStringLiteral("SELECT name FROM namen WHERE nr = 2")), QStringLiteral("Bernhard"));
        SetWaitHandler(nullptr);
    }

    // Twenty editors post to records of their own through the map line with both hosts while the
    // primary stops fast and the standby is promoted.
    void failoverUnderTwentyEditors()
    {
        constexpr int Editors = 20;
        constexpr int Posts = 1000000; // until told to stop
        ServerFixture server;
        for (int i = 1; i <= Editors; ++i)
            server.exec(QStringLiteral("CREATE TABLE zaehler%1 (id integer PRIMARY KEY, n bigint NOT NULL); INSERT INTO zaehler%1 VALUES (1, 0)").arg(i));
        const QString cluster = line(clusterHosts(), QStringLiteral("target_session_attrs=read-write"));
        server.writeMap({}, cluster);

        std::vector<Editor> editors(Editors);
        for (int i = 0; i < Editors; ++i) {
            editors[i].process = std::make_unique<QProcess>();
            editors[i].process->start(QStringLiteral(TABLEPEER), {QStringLiteral("increment"), server.directory(),
                                                                   QStringLiteral("zaehler%1.db").arg(i + 1),
                                                                   QString::number(Posts), QStringLiteral("timed")});
        }
        // The failover comes once every editor is at work.
        QStringList output(Editors);
        auto readOutput = [&] {
            for (int i = 0; i < Editors; ++i)
                output[i] += QString::fromUtf8(editors[i].process->readAllStandardOutput());
        };
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     readOutput();
                                     return std::all_of(output.begin(), output.end(), [](const QString &text) {
                                         return text.count(QStringLiteral("ack")) >= 20;
                                     });
                                 }()),
                                 30000);
        const qint64 failoverBegan = QDateTime::currentMSecsSinceEpoch();
        QCOMPARE(std::system(qgetenv("DATBROWSER_TEST_CLUSTER_CTL").constData()), 0);
        const qint64 promoted = QDateTime::currentMSecsSinceEpoch();
        // Every editor posts on against the new primary, then all stop.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     readOutput();
                                     return std::all_of(output.begin(), output.end(), [&](const QString &text) {
                                         int acks = 0;
                                         for (const QString &entry : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                                             if (entry.startsWith(QLatin1String("ack "))
                                                 && entry.section(QLatin1Char(' '), 1, 1).toLongLong() > promoted)
                                                 ++acks;
                                         }
                                         return acks >= 20;
                                     });
                                 }()),
                                 60000);
        QFile stop(server.directory() + QStringLiteral("/stop"));
        QVERIFY(stop.open(QIODevice::WriteOnly));
        stop.close();
        for (auto &editor : editors) {
            if (editor.process->state() != QProcess::NotRunning)
                QVERIFY(editor.process->waitForFinished(30000));
            QCOMPARE(editor.process->exitStatus(), QProcess::NormalExit);
            QCOMPARE(editor.process->exitCode(), 0);
        }
        readOutput();

        std::vector<qint64> waits;
        int errors = 0, inDoubt = 0;
        const QString newPrimary = line(clusterHosts(), QStringLiteral("target_session_attrs=read-write"));
        for (int i = 0; i < Editors; ++i) {
            Editor &editor = editors[i];
            qint64 lastAck = -1;
            for (const QString &entry : output[i].split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const qint64 at = entry.section(QLatin1Char(' '), 1, 1).toLongLong();
                if (entry.startsWith(QLatin1String("ack"))) {
                    ++editor.acknowledged;
                    if (lastAck >= 0)
                        editor.longestGap = std::max(editor.longestGap, at - lastAck);
                    lastAck = at;
                } else if (entry.startsWith(QLatin1String("error"))) {
                    QVERIFY2(!entry.contains(QStringLiteral("anderen Programm oder Benutzer")), qPrintable(entry));
                    ++editor.errors;
                } // else the server's message goes on over lines of its own
            }
            // At most one box for the failover, and the editor went on.
            QVERIFY2(editor.errors <= 1, qPrintable(output[i]));
            QVERIFY(lastAck > promoted);
            waits.push_back(editor.longestGap);
            // Every acknowledged post is on the new primary; one whose answer the stop cut off may
            // be there too, and none is there twice.
            const qint64 n = readThrough(newPrimary, QStringLiteral("SELECT n FROM %1.zaehler%2").arg(server.schema()).arg(i + 1)).toLongLong();
            QVERIFY2(n >= editor.acknowledged && n <= editor.acknowledged + editor.errors,
                     qPrintable(QStringLiteral("editor %1: n = %2, %3 acknowledged, %4 errors").arg(i + 1).arg(n).arg(editor.acknowledged).arg(editor.errors)));
            errors += editor.errors;
            inDoubt += int(n - editor.acknowledged);
        }
        std::sort(waits.begin(), waits.end());
        qInfo("failover: primary stopped and standby promoted in %lld ms; %d editors, %d error boxes in all (at most one "
              "each), %d posts cut off but committed; longest time without a post: median editor %lld ms, slowest %lld ms",
              static_cast<long long>(promoted - failoverBegan), Editors, errors, inDoubt,
              static_cast<long long>(waits[waits.size() / 2]), static_cast<long long>(waits.back()));
    }
};

QTEST_GUILESS_MAIN(tst_Cluster)
#include "tst_cluster.moc"
