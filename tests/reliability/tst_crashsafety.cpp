// A program posting through a table object is killed (SIGKILL) at random moments. After each
// kill the file must pass SQLite's integrity check, hold every post the program reported as done,
// and hold no half-written record. CRASH_KILLS sets the number of kills (100 by default).
#include "TableFixture.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <map>
#include <optional>

#include <sqlite3.h>

namespace {

struct Operation
{
    QString kind; // insert, update, delete
    qint64 id = 0;
    qint64 k = 0;
};

QString reversed(const QString &text)
{
    QString result = text;
    std::reverse(result.begin(), result.end());
    return result;
}

// id -> k of every record in the file, read as the next program to open it would (rolling back
// what the killed one left half done); problem tells of a damaged file or a record not whole.
std::map<qint64, qint64> readRecords(const QString &file, QString &problem)
{
    std::map<qint64, qint64> records;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
    if (sqlite3_step(stmt) != SQLITE_ROW
        || qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)), "ok") != 0)
        problem = QStringLiteral("integrity check: %1").arg(QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_finalize(stmt);
    sqlite3_prepare_v2(db, "SELECT id, a, b, n FROM t", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const qint64 id = sqlite3_column_int64(stmt, 0);
        const QString a = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
        const QString b = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 2)));
        const qint64 n = sqlite3_column_int64(stmt, 3);
        if (a != QStringLiteral("v") + QString::number(n) || b != reversed(QString::number(n)))
            problem = QStringLiteral("record %1 is half written: %2 %3 %4").arg(id).arg(a, b).arg(n);
        records[id] = n;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return records;
}

} // namespace

class tst_CrashSafety : public QObject
{
    Q_OBJECT

private slots:
    void killedAtRandomMoments()
    {
        const int kills = qEnvironmentVariableIsSet("CRASH_KILLS") ? qEnvironmentVariableIntValue("CRASH_KILLS") : 100;
        TableFixture fixture;
        const QString file = fixture.path(QStringLiteral("t.db"));
        TableFixture::exec(file, QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT, b TEXT, n INTEGER)"));
        std::map<qint64, qint64> model;
        int acknowledged = 0;
        QRandomGenerator random(20261215);

        for (int kill = 0; kill < kills; ++kill) {
            QProcess peer;
            peer.start(QStringLiteral(TABLEPEER), {QStringLiteral("torture"), fixture.root(), QStringLiteral("t.db"),
                                                    QString::number(random.bounded(1u << 30))});
            QVERIFY(peer.waitForStarted(5000));
            // Let it get going, then kill it somewhere in the middle of its work.
            peer.waitForReadyRead(5000);
            QTest::qWait(int(random.bounded(5, 60)));
            peer.kill();
            peer.waitForFinished(5000);

            std::optional<Operation> inFlight;
            for (const QByteArray &line : peer.readAllStandardOutput().split('\n')) {
                const QList<QByteArray> words = line.split(' ');
                if (words.value(0) == "begin" && words.size() == 4) {
                    inFlight = Operation{QString::fromLatin1(words[1]), words[2].toLongLong(), words[3].toLongLong()};
                } else if (words.value(0) == "ack" && inFlight) {
                    const qint64 id = words.value(1).toLongLong();
                    if (inFlight->kind == QLatin1String("delete"))
                        model.erase(id);
                    else
                        model[id] = inFlight->k;
                    inFlight.reset();
                    ++acknowledged;
                }
            }

            QString problem;
            std::map<qint64, qint64> found = readRecords(file, problem);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            // The one post under way when the kill came may have gone through, or not.
            if (inFlight && found != model) {
                std::map<qint64, qint64> done = model;
                if (inFlight->kind == QLatin1String("delete")) {
                    done.erase(inFlight->id);
                } else if (inFlight->kind == QLatin1String("update")) {
                    done[inFlight->id] = inFlight->k;
                } else {
                    for (const auto &record : found) {
                        if (!model.count(record.first) && record.second == inFlight->k)
                            done[record.first] = record.second;
                    }
                }
                model = done;
            }
            QVERIFY2(found == model, qPrintable(QStringLiteral("kill %1: the file does not hold what was posted").arg(kill)));
        }
        qInfo("%d kills, %d acknowledged posts, 0 damaged files, 0 lost posts, 0 half-written records", kills,
              acknowledged);
        QVERIFY(acknowledged > kills);
    }
};

QTEST_GUILESS_MAIN(tst_CrashSafety)
#include "tst_crashsafety.moc"
