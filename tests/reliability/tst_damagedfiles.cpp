// Damaged and hostile table files through the data paths of the record editor (a table walked,
// refreshed and edited) and of the query window (SELECT * read to the end): each file either
// works or gives an engine error, never a crash or a sanitizer report, and leaves nothing behind
// that keeps the next file from working. DAMAGED_FILES sets the number of bit-flipped files (300
// by default).
#include "DBErrors.h"
#include "files/Session.h"
#include "TableFixture.h"
#include "TQuery.h"
#include "TTable.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

namespace {

constexpr int PageSize = 1024;

const char *const BaseSchema =
    "PRAGMA page_size = 1024;"
    "CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(40), note TEXT, n INTEGER, data BLOB);"
    "CREATE INDEX t_name ON t (name);"
    "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 400) "
    "INSERT INTO t SELECT i, 'Name ' || i, printf('%.*c', i % 200, 'x'), i * 7, randomblob(i % 50) FROM k;";

// What happened to one file: "ok", or the engine's message.
QString exercise(const QString &dir, const QString &name)
{
    QString outcome = QStringLiteral("ok");
    try {
        TTable table;
        table.SetDatabaseName(dir);
        table.SetTableName(name);
        table.Open();
        int records = 0;
        for (; !table.Eof() && records < 2000; table.Next(), ++records) {
            for (int i = 0; i < table.FieldCount(); ++i)
                table.Fields(i)->AsString();
        }
        table.Last();
        table.Prior();
        table.Refresh();
        if (table.CanModify() && !table.IsEmpty()) {
            table.Edit();
            table.Fields(table.FieldCount() - 1)->SetAsString(QStringLiteral("neu"));
            table.Post();
        }
    } catch (const EDBEngineError &error) {
        outcome = error.Message();
    }
    try {
        TQuery query;
        query.SetDatabaseName(dir);
        query.SetSQL({QStringLiteral("SELECT * FROM \"%1\"").arg(name)});
        query.Open();
        for (int records = 0; !query.Eof() && records < 2000; query.Next(), ++records) {
            for (int i = 0; i < query.FieldCount(); ++i)
                query.Fields(i)->AsString();
        }
    } catch (const EDBEngineError &error) {
        if (outcome == QLatin1String("ok"))
            outcome = error.Message();
    }
    return outcome;
}

QByteArray baseFile(const TableFixture &fixture)
{
    const QString path = fixture.path(QStringLiteral("base.db"));
    TableFixture::exec(path, QString::fromLatin1(BaseSchema));
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class tst_DamagedFiles : public QObject
{
    Q_OBJECT

private slots:
    // What the data sets let go of is let go of on the engine's thread first.
    void cleanup()
    {
        AwaitEngineAtRest();
        engine::Session::shutdownIfIdle();
    }

    void bitFlips()
    {
        const int files = qEnvironmentVariableIsSet("DAMAGED_FILES") ? qEnvironmentVariableIntValue("DAMAGED_FILES") : 300;
        TableFixture fixture;
        const QByteArray base = baseFile(fixture);
        QRandomGenerator random(4711);
        int failed = 0;
        for (int i = 0; i < files; ++i) {
            QByteArray bytes = base;
            for (int flips = int(random.bounded(1, 4)); flips > 0; --flips) {
                const int at = int(random.bounded(qsizetype(bytes.size())));
                bytes[at] = char(bytes[at] ^ (1 << random.bounded(8)));
            }
            write(fixture.path(QStringLiteral("t.db")), bytes);
            const QString outcome = exercise(fixture.root(), QStringLiteral("t.db"));
            QVERIFY2(!outcome.isEmpty(), "an engine error without a message");
            failed += outcome != QLatin1String("ok");
            // Whatever the damaged file did, the undamaged one works right after it.
            write(fixture.path(QStringLiteral("t.db")), base);
            QCOMPARE(exercise(fixture.root(), QStringLiteral("t.db")), QStringLiteral("ok"));
        }
        qInfo("%d bit-flipped files: %d worked, %d gave an engine error, 0 crashed", files, files - failed, failed);
        // Some flips hit what SQLite checks (the header, page types), most hit only values.
        QVERIFY(failed > 0);
        QVERIFY(failed < files);
    }

    void truncatedAtEveryPageBoundary()
    {
        TableFixture fixture;
        const QByteArray base = baseFile(fixture);
        int failed = 0;
        const int pages = int(base.size() / PageSize);
        for (int page = 0; page < pages; ++page) {
            write(fixture.path(QStringLiteral("t.db")), base.left(qsizetype(page) * PageSize));
            failed += exercise(fixture.root(), QStringLiteral("t.db")) != QLatin1String("ok");
        }
        qInfo("%d truncated files: %d gave an engine error", pages, failed);
        QVERIFY(failed > 0);
    }

    void wrongHeaders_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("outcome"); // how the message begins (%F: the file as named), or "ok"
        const QString notADatabase = QStringLiteral("Die Datei %F ist keine Datenbank (file is not a database)");
        QTest::newRow("header-1 magic") << 0 << QByteArray("SQLite format 4") << notADatabase;
        QTest::newRow("header-2 page size 3") << 16 << QByteArray("\x00\x03", 2) << notADatabase;
        QTest::newRow("header-3 page size 65535") << 16 << QByteArray("\xff\xff", 2) << notADatabase;
        QTest::newRow("header-4 reserved bytes 255")
            << 20 << QByteArray("\xff", 1) << "Die Datei %F kann nicht geöffnet werden (unable to open database)";
        QTest::newRow("header-5 page count huge")
            << 28 << QByteArray("\x7f\xff\xff\xff", 4) << "Die Datei %F ist beschädigt (database disk image is malformed)";
        QTest::newRow("header-6 schema format 9")
            << 44 << QByteArray("\x00\x00\x00\x09", 4)
            << "Die Datei %F hat ein Format, das dieses Programm nicht kennt (unsupported file format)";
        QTest::newRow("header-7 text encoding 7")
            << 56 << QByteArray("\x00\x00\x00\x07", 4) << "Die Datei %F speichert ihre Texte in einer Kodierung, die dieses Programm nicht liest";
        // SQLite only follows the free list when it needs a page: reading and one edit need none.
        QTest::newRow("header-8 first freelist page past the end") << 32 << QByteArray("\x00\x10\x00\x00", 4) << "ok";
    }

    void wrongHeaders()
    {
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, outcome);
        TableFixture fixture;
        QByteArray file = baseFile(fixture);
        file.replace(offset, bytes.size(), bytes);
        write(fixture.path(QStringLiteral("t.db")), file);
        const QString actual = exercise(fixture.root(), QStringLiteral("t.db"));
        outcome.replace(QLatin1String("%F"), QStringLiteral("'c:\\t.db' (%1)").arg(fixture.path(QStringLiteral("t.db"))));
        QVERIFY2(actual.startsWith(outcome), qPrintable(actual));
    }

    // A message about one file names it, also where the statement reads several: the person
    // looks for the file to mend or replace, and SQLite's own words do not say which.
    void messagesNameTheirFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("outcome"); // %F: the damaged file as named
        const QString notADatabase = QStringLiteral("Die Datei %F ist keine Datenbank (file is not a database)");
        QTest::newRow("query joining it") << "SELECT * FROM \"gut.db\" JOIN \"kaputt.db\"" << notADatabase;
        QTest::newRow("query joined to it") << "SELECT * FROM \"kaputt.db\", gut.db" << notADatabase;
        QTest::newRow("query writing it") << "INSERT INTO kaputt.db SELECT * FROM gut.db" << notADatabase;
        QTest::newRow("table") << "" << notADatabase;
        QTest::newRow("query reading a damaged page")
            << "SELECT * FROM beschaedigt.db" << "Die Datei %F ist beschädigt (database disk image is malformed)";
    }

    void messagesNameTheirFile()
    {
        QFETCH(QString, how);
        QFETCH(QString, outcome);
        TableFixture fixture;
        TableFixture::exec(fixture.path(QStringLiteral("gut.db")), QStringLiteral("CREATE TABLE gut (a); INSERT INTO gut VALUES (1);"));
        write(fixture.path(QStringLiteral("kaputt.db")), QByteArray(4096, 'x'));
        // A table whose leaf pages are overwritten: the schema reads, the rows do not.
        QByteArray damaged = baseFile(fixture);
        for (qsizetype at = 4 * PageSize; at + PageSize <= damaged.size(); at += 2 * PageSize)
            damaged.replace(at, 16, QByteArray(16, '\xee'));
        write(fixture.path(QStringLiteral("beschaedigt.db")), damaged);
        const QString file = how.contains(QLatin1String("beschaedigt")) ? QStringLiteral("beschaedigt.db") : QStringLiteral("kaputt.db");

        QString message;
        try {
            if (how.isEmpty()) {
                TTable table;
                table.SetDatabaseName(fixture.root());
                table.SetTableName(file);
                table.Open();
            } else {
                TQuery query;
                query.SetDatabaseName(fixture.root());
                query.SetSQL({how});
                query.Open();
                while (!query.Eof())
                    query.Next();
            }
        } catch (const EDBEngineError &error) {
            message = error.Message();
        }
        outcome.replace(QLatin1String("%F"), QStringLiteral("'c:\\%1' (%2)").arg(file, fixture.path(file)));
        QCOMPARE(message, outcome);
    }

    // Schemas that try to run functions with side effects, or to hand FTS3 a tokenizer pointer:
    // with the schema untrusted, none of it runs. Each row says what walking the table, adding a
    // record and the query end with ("ok" or how the message begins).
    void hostileSchemas_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("walked");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("queried");
        const QString ok = QStringLiteral("ok");
        QTest::newRow("hostile-1 trigger") << "CREATE TABLE t (x); INSERT INTO t VALUES (1);"
                                              "CREATE TRIGGER tr AFTER UPDATE ON t BEGIN SELECT fts3_tokenizer('simple', x'4141414141414141'); END;"
                                           << "SELECT * FROM t.db" << "unsafe use of fts3_tokenizer()" << ok << ok;
        QTest::newRow("hostile-2 view with a tokenizer pointer")
            << "CREATE TABLE t (x); CREATE VIRTUAL TABLE f USING fts3(body); INSERT INTO f VALUES ('ein Wort');"
               "CREATE VIEW v AS SELECT fts3_tokenizer('simple', x'4141414141414141') AS p;"
            << "SELECT * FROM (SELECT * FROM t.db), \"%1/t.db\" LIMIT 0" << ok << ok << ok;
        QTest::newRow("hostile-3 check constraint") << "CREATE TABLE t (x CHECK (load_extension('/tmp/x') IS NULL));"
                                                    << "SELECT * FROM t.db" << ok << "not authorized" << ok;
        QTest::newRow("hostile-4 view loading code") << "CREATE TABLE t (x); INSERT INTO t VALUES (1);"
                                                        "CREATE VIEW w AS SELECT load_extension('/tmp/x') AS y;"
                                                     << "SELECT * FROM t.db" << ok << ok << ok;
        // An FTS3 table does not give the new row back to the insert: the insert is undone.
        QTest::newRow("hostile-5 fts3 table as the table") << "CREATE VIRTUAL TABLE t USING fts3(body, tokenize=simple);"
                                                               "INSERT INTO t VALUES ('eins zwei');"
                                                            << "SELECT * FROM t.db WHERE t MATCH 'zwei'" << ok
                                                            << "Der eingefügte Datensatz ist nicht mehr zu finden" << ok;
    }

    void hostileSchemas()
    {
        QFETCH(QString, schema);
        QFETCH(QString, query);
        QFETCH(QString, walked);
        QFETCH(QString, inserted);
        QFETCH(QString, queried);
        TableFixture fixture;
        TableFixture::exec(fixture.path(QStringLiteral("t.db")), schema);
        const QString walk = exercise(fixture.root(), QStringLiteral("t.db"));
        QVERIFY2(walk.startsWith(walked), qPrintable(walk));
        // A new record runs the schema's checks and triggers too.
        QString insert = QStringLiteral("ok");
        try {
            TTable table;
            table.SetDatabaseName(fixture.root());
            table.SetTableName(QStringLiteral("t.db"));
            table.Open();
            QVERIFY(table.CanModify());
            table.Insert();
            table.Fields(0)->SetAsString(QStringLiteral("1"));
            table.Post();
        } catch (const EDBEngineError &error) {
            insert = error.Message();
        }
        QVERIFY2(insert.startsWith(inserted), qPrintable(insert));
        QString read = QStringLiteral("ok");
        TQuery sql;
        sql.SetDatabaseName(fixture.root());
        sql.SetSQL({QString(query).replace(QLatin1String("%1"), fixture.root())});
        try {
            sql.Open();
            sql.Last();
        } catch (const EDBEngineError &error) {
            read = error.Message();
        }
        QVERIFY2(read.startsWith(queried), qPrintable(read));
        // The tokenizer still works: nobody replaced it.
        TableFixture::exec(fixture.path(QStringLiteral("f.db")),
                           QStringLiteral("CREATE VIRTUAL TABLE f USING fts3(body); INSERT INTO f VALUES ('ein Wort');"));
        TQuery search;
        search.SetDatabaseName(fixture.root());
        search.SetSQL({QStringLiteral("SELECT count(*) AS n FROM f.db WHERE body MATCH 'Wort'")});
        search.Open();
        QCOMPARE(search.FieldByName(QStringLiteral("n"))->AsInteger(), 1);
    }

    void viewCallingTheTokenizerIsRefused()
    {
        TableFixture fixture;
        TableFixture::exec(fixture.path(QStringLiteral("v.db")),
                           QStringLiteral("CREATE VIEW v AS SELECT fts3_tokenizer('simple', x'4141414141414141') AS p;"
                                          "CREATE TABLE t (x);"));
        TQuery query;
        query.SetDatabaseName(fixture.root());
        query.SetSQL({QStringLiteral("SELECT * FROM \"%1\"").arg(fixture.path(QStringLiteral("v.db")))});
        query.Open();
        QCOMPARE(query.FieldCount(), 1);
        QString failure;
        try {
            TQuery view;
            view.SetDatabaseName(fixture.root());
            view.SetSQL({QStringLiteral("SELECT p FROM v.db")});
            view.Open();
        } catch (const EDBEngineError &error) {
            failure = error.Message();
        }
        QVERIFY2(!failure.isEmpty(), "the view's call went through");
    }
};

QTEST_GUILESS_MAIN(tst_DamagedFiles)
#include "tst_damagedfiles.moc"
