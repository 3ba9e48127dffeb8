// Many editors on one record of a server table, in processes of their own: no post is lost, none
// is counted twice, and a server that restarts under them costs an error box, never a post.
#include "ServerFixture.h"

#include <QProcess>
#include <QTest>

#include <memory>
#include <vector>

namespace {

struct Tally
{
    int acknowledged = 0;
    int conflicts = 0;
    int otherErrors = 0;
    bool ackAfterError = false;
};

// Reads what the increment peers printed.
Tally tally(std::vector<std::unique_ptr<QProcess>> &peers)
{
    Tally result;
    for (auto &peer : peers) {
        bool errored = false;
        for (const QByteArray &line : peer->readAllStandardOutput().split('\n')) {
            if (line == "ack") {
                ++result.acknowledged;
                result.ackAfterError = result.ackAfterError || errored;
            } else if (line.startsWith("error ")) {
                if (line.contains("anderen Programm oder Benutzer")) {
                    ++result.conflicts;
                } else {
                    ++result.otherErrors;
                    errored = true;
                }
            }
        }
    }
    return result;
}

std::vector<std::unique_ptr<QProcess>> startPeers(const ServerFixture &server, int count, int posts)
{
    std::vector<std::unique_ptr<QProcess>> peers;
    for (int i = 0; i < count; ++i) {
        peers.push_back(std::make_unique<QProcess>());
        peers.back()->start(QStringLiteral(TABLEPEER), {QStringLiteral("increment"), server.directory(),
                                                        QStringLiteral("zaehler.db"), QString::number(posts)});
    }
    return peers;
}

} // namespace

class tst_ServerWrites : public QObject
{
    Q_OBJECT

private slots:
    // 20 editors add one to the same number, 200 times each, each re-reading after a refusal:
    // the number is the count of acknowledged posts.
    void noLostUpdates()
    {
        ServerFixture server;
        server.exec(QStringLiteral("CREATE TABLE zaehler (id integer PRIMARY KEY, n bigint NOT NULL);"
                                   "INSERT INTO zaehler VALUES (1, 0)"));
        auto peers = startPeers(server, 20, 200);
        for (auto &peer : peers) {
            QVERIFY(peer->waitForFinished(120000));
            QCOMPARE(peer->exitCode(), 0);
        }
        const Tally result = tally(peers);
        QCOMPARE(result.acknowledged, 20 * 200);
        QCOMPARE(result.otherErrors, 0);
        QCOMPARE(server.read(QStringLiteral("SELECT n FROM zaehler")), QString::number(result.acknowledged));
        qInfo("%d acknowledged posts, %d refused as conflicts and retried", result.acknowledged, result.conflicts);
    }

    // The server stops fast and starts again while two editors post: they get engine errors, go
    // on working, and every acknowledged post is there. A post whose answer the restart cut off
    // may have gone through unacknowledged, so the number may exceed the acknowledged posts by at
    // most the errors.
    void serverRestartsDuringPosts()
    {
        ServerFixture server;
        server.exec(QStringLiteral("CREATE TABLE zaehler (id integer PRIMARY KEY, n bigint NOT NULL);"
                                   "INSERT INTO zaehler VALUES (1, 0)"));
        // Enough posts that the editors are still at work when the restart comes, however fast.
        auto peers = startPeers(server, 2, 5000);
        QVERIFY(peers.front()->waitForReadyRead(10000));
        QTest::qWait(100);
        ServerFixture::restartServer();
        for (auto &peer : peers) {
            QVERIFY(peer->waitForFinished(120000));
            QCOMPARE(peer->exitCode(), 0);
        }
        const Tally result = tally(peers);
        QCOMPARE(result.acknowledged, 2 * 5000);
        QVERIFY2(result.otherErrors > 0, "the restart did not reach the editors");
        QVERIFY(result.ackAfterError);
        server.reconnect();
        const qint64 n = server.read(QStringLiteral("SELECT n FROM zaehler")).toLongLong();
        QVERIFY2(n >= result.acknowledged && n <= result.acknowledged + result.otherErrors,
                 qPrintable(QStringLiteral("n = %1, %2 acknowledged, %3 errors").arg(n).arg(result.acknowledged).arg(result.otherErrors)));
    }
};

QTEST_GUILESS_MAIN(tst_ServerWrites)
#include "tst_serverwrites.moc"
