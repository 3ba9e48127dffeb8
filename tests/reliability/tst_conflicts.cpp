// Two editors of one record, in one process (two table objects) and in two (a peer program), on a
// table file and on a server table: whatever the first one commits survives, and the second one's
// post is refused with the engine error, never overwriting and never succeeding silently.
#include "files/Session.h"
#include "PeerProcess.h"
#include "ServerFixture.h"
#include "TableDriver.h"
#include "TableFixture.h"
#include "Waits.h"

#include <QTest>

#include <functional>
#include <memory>

namespace {

// No column is declared as a key, so SQLite numbers the records with rowids 1 to 3 in the order
// they are inserted, and the checks find them by these. Record 3 has to stay the last: once it is
// deleted, the next insert takes the highest rowid plus one, which is 3 again.
const char *const Schema = "CREATE TABLE t (name TEXT COLLATE NOCASE, note TEXT, n INTEGER, data BLOB);"
                           "INSERT INTO t VALUES ('Anna', 'erste', 1, x'0102');"
                           "INSERT INTO t VALUES ('Bernd', NULL, 2, x'03');"
                           "INSERT INTO t VALUES ('Clara', 'dritte', 3, NULL);";

// The same on the server; the name compares without regard to case there too, through a
// collation that takes "ANNA" and "Anna" as equal.
const char *const ServerSchema =
    "CREATE COLLATION IF NOT EXISTS nocase (provider = icu, locale = 'und-u-ks-level2', deterministic = false);"
    "CREATE TABLE t (id integer PRIMARY KEY, name text COLLATE nocase, note text, n integer, data bytea);"
    "INSERT INTO t VALUES (1, 'Anna', 'erste', 1, '\\x0102');"
    "INSERT INTO t VALUES (2, 'Bernd', NULL, 2, '\\x03');"
    "INSERT INTO t VALUES (3, 'Clara', 'dritte', 3, NULL);";

} // namespace

// Each row plays one story: the late editor reads a record, the early one changes and commits it,
// then the late one tries its own change on what it read before. The steps are text commands, so
// the same story runs on a file or a server, in one process or two.
class tst_Conflicts : public QObject
{
    Q_OBJECT

private slots:
    // The engine's objects are looked at where the engine's thread has nothing left to do.
    void cleanup()
    {
        // Runs after every row, failed ones too, when the row's local editors and fixtures are
        // already gone. The wait has to come before the shutdown, which is meant for an idle
        // session.
        AwaitEngineAtRest();
        engine::Session::shutdownIfIdle();
    }

    void secondEditorIsRefused_data()
    {
        // The values streamed into a row must follow the order and types of these columns, and
        // QFETCH finds them by these names.
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("otherProcess");
        QTest::addColumn<int>("record");
        QTest::addColumn<QStringList>("first");  // the steps that commit first
        QTest::addColumn<QStringList>("second"); // the steps of the editor that read before them
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("check"); // SQL whose answer shows the first editor's work
        QTest::addColumn<QString>("expected");
        struct Case
        {
            const char *name;
            int record;
            QStringList first;
            QStringList second;
            const char *refusal;
            const char *check;
            const char *expected;
            // PostgreSQL has no rowid, ifnull or hex, so the server gets a query of its own that
            // must give the same expected text.
            const char *serverCheck;
            QStringList serverFirst; // where the server needs other steps
        };
        // Where the editors touch different fields, the check joins both: "neu1" is the first
        // editor's note followed by the untouched n of 1, so a refused 7 that was written anyway
        // would show. "ANNA" equals "Anna" under the column's collation, so a comparison by that
        // collation would miss the change. The reused rowid expects "geändert", not "gelöscht",
        // because a record stands at number 3 again; on the server the steps set id 3 themselves.
        const Case cases[] = {
            {"same field", 1, {"edit", "set name Anne", "post"}, {"edit", "set name Anja", "post"}, "geändert",
             "SELECT name FROM t WHERE rowid = 1", "Anne", "SELECT name FROM t WHERE id = 1", {}},
            {"different fields", 1, {"edit", "set note neu", "post"}, {"edit", "set n 7", "post"}, "geändert",
             "SELECT note || n FROM t WHERE rowid = 1", "neu1", "SELECT note || n FROM t WHERE id = 1", {}},
            {"update against delete", 1, {"edit", "set n 9", "post"}, {"delete"}, "geändert",
             "SELECT n FROM t WHERE rowid = 1", "9", "SELECT n FROM t WHERE id = 1", {}},
            {"delete against update", 1, {"delete"}, {"edit", "set n 9", "post"}, "gelöscht",
             "SELECT count(*) FROM t WHERE rowid = 1", "0", "SELECT count(*) FROM t WHERE id = 1", {}},
            {"NULL to a value", 2, {"edit", "set note neu", "post"}, {"edit", "set note anders", "post"}, "geändert",
             "SELECT note FROM t WHERE rowid = 2", "neu", "SELECT note FROM t WHERE id = 2", {}},
            {"case alone in a NOCASE column", 1, {"edit", "set name ANNA", "post"}, {"edit", "set n 5", "post"},
             "geändert", "SELECT name || n FROM t WHERE rowid = 1", "ANNA1", "SELECT name || n FROM t WHERE id = 1", {}},
            {"delete and an insert that reuses the rowid", 3, {"delete", "insert", "set name Neu", "post"},
             {"edit", "set n 8", "post"}, "geändert", "SELECT name || ifnull(n, '-') FROM t WHERE rowid = 3", "Neu-",
             "SELECT name || coalesce(n::text, '-') FROM t WHERE id = 3",
             {"delete", "insert", "set id 3", "set name Neu", "post"}},
            {"one byte of a binary field", 1, {"edit", "blob data 0103", "post"}, {"edit", "set n 6", "post"},
             "geändert", "SELECT hex(data) || n FROM t WHERE rowid = 1", "01031",
             "SELECT encode(data, 'hex') || n FROM t WHERE id = 1", {}},
        };
        // Two stores, two process layouts and eight cases make 32 rows, with names such as
        // "server, two processes, same field".
        for (bool server : {false, true}) {
            for (bool otherProcess : {false, true}) {
                for (const Case &c : cases) {
                    QTest::addRow("%s, %s, %s", server ? "server" : "table file",
                                  otherProcess ? "two processes" : "one process", c.name)
                        << server << otherProcess << c.record
                        << (server && !c.serverFirst.isEmpty() ? c.serverFirst : c.first) << c.second
                        << QString::fromUtf8(c.refusal) << QString::fromLatin1(server ? c.serverCheck : c.check)
                        << QString::fromLatin1(c.expected);
                }
            }
        }
    }

    void secondEditorIsRefused()
    {
        QFETCH(bool, server);
        QFETCH(bool, otherProcess);
        QFETCH(int, record);
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(QString, refusal);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        // The fixtures are declared before the editors and the peer, so they are destroyed after
        // them and the table outlasts whoever has it open.
        TableFixture fixture;
        const QString file = fixture.path(QStringLiteral("t.db"));
        std::unique_ptr<ServerFixture> database;
        if (server) {
            database = std::make_unique<ServerFixture>();
            database->exec(QString::fromLatin1(ServerSchema));
        } else {
            fixture.mapNoServers();
            TableFixture::exec(file, QString::fromLatin1(Schema));
        }
        const QString open = QStringLiteral("open %1 t.db").arg(server ? database->directory() : fixture.root());
        const QString go = QStringLiteral("goto %1").arg(record);

        // The late editor must stand on the record before the early one commits. Opened
        // afterwards, it would read the new values and its post would be no conflict.
        TableDriver late;
        QCOMPARE(late.run(open), QStringLiteral("ok"));
        QCOMPARE(late.run(go), QStringLiteral("ok"));

        std::unique_ptr<PeerProcess> peer;
        TableDriver local;
        // Hides where the early editor runs, so the steps below are the same for a table object
        // here and for the peer program.
        std::function<QString(const QString &)> early = [&local](const QString &command) { return local.run(command); };
        if (otherProcess) {
            peer = std::make_unique<PeerProcess>(QStringLiteral(TABLEPEER));
            QVERIFY(peer->started());
            early = [&peer](const QString &command) { return peer->run(command); };
        }
        // Every step has to answer ok, the post included, so the early change is committed before
        // the late editor goes on.
        for (const QString &command : QStringList{open, go} + first)
            QCOMPARE(early(command), QStringLiteral("ok"));

        QString answer;
        // The refusal may come at any step, so the loop stops at the first answer other than ok.
        // If all steps pass, answer is still "ok" and the comparison below fails, which catches a
        // silent success.
        for (const QString &command : second) {
            answer = late.run(command);
            if (answer != QLatin1String("ok"))
                break;
        }
        QVERIFY2(answer.startsWith(QStringLiteral("error engine Der Datensatz wurde inzwischen von einem anderen Programm oder Benutzer ")
                                   + refusal),
                 qPrintable(answer));
        // The result is read by SQL, not through either editor, so it shows what is stored and not
        // what a table object holds. The integrity check further down is SQLite's own, hence the
        // early return.
        if (server) {
            QCOMPARE(database->read(check), expected);
            return;
        }
        QCOMPARE(TableFixture::read(file, check), expected);
        QCOMPARE(TableFixture::read(file, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    }
};

QTEST_GUILESS_MAIN(tst_Conflicts)
#include "tst_conflicts.moc"
