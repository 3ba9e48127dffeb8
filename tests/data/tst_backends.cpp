// The cases that hold for every kind of database, run on table files and on a server database
// alike: the same data sets over the same tables must read, write, refuse and word their errors
// the same, whichever backend serves the directory.
#include "BackendDatabase.h"
#include "DataSetChecks.h"
#include "DBErrors.h"
#include "files/Session.h"
#include "ServerFixture.h"
#include "TableFixture.h"
#include "TDataSource.h"
#include "TQuery.h"
#include "TTable.h"

#include <QCoreApplication>
#include <QTest>

#include <functional>
#include <memory>

namespace {

const char *const Persons =
    "CREATE TABLE namen (\"Nr\" %KEY%, \"Vorname\" VARCHAR(20), \"Famname\" VARCHAR(25) NOT NULL, "
    "\"Alter\" SMALLINT, \"Eigenschaften\" TEXT);"
    "INSERT INTO namen VALUES (2, 'Bernd', 'Schulz', 51, NULL);"
    "INSERT INTO namen VALUES (1, 'Anna', 'Becker', 34, 'liest gern');"
    "INSERT INTO namen VALUES (3, 'Clara', 'Weber', 27, 'zwei Zeilen');";

} // namespace

class tst_Backends : public QObject
{
    Q_OBJECT

private slots:
    // What the data sets let go of is let go of on the engine's thread first.
    void cleanup()
    {
        AwaitEngineAtRest();
        engine::Session::shutdownIfIdle();
    }

    void walksInKeyOrder_data() { addBackends(); }
    void walksInKeyOrder()
    {
        QFETCH(bool, server);
        BackendDatabase db(server);
        db.make(QStringLiteral("codes"), QStringLiteral("CREATE TABLE codes (\"Code\" VARCHAR(8) PRIMARY KEY, \"N\" INTEGER);"
                                                        "INSERT INTO codes VALUES ('m', 2), ('b', 1), ('x', 3), ('a', 0);"));
        auto table = db.open(QStringLiteral("codes"));
        QCOMPARE(column(*table, QStringLiteral("Code")), (QStringList{"a", "b", "m", "x"}));
        table->Last();
        QStringList backwards;
        for (; !table->Bof(); table->Prior())
            backwards << table->FieldByName(QStringLiteral("Code"))->AsString();
        QCOMPARE(backwards, (QStringList{"x", "m", "b", "a"}));
        QCOMPARE(table->RecordCount(), 4);
        table->SetRecNo(3);
        QCOMPARE(table->FieldByName(QStringLiteral("Code"))->AsString(), QStringLiteral("m"));
        QCOMPARE(table->RecNo(), 3);
        // A record that another program inserts between two is found by key, not by position.
        db.run(QStringLiteral("codes"), QStringLiteral("INSERT INTO codes VALUES ('c', 9)"));
        table->Prior();
        QCOMPARE(table->FieldByName(QStringLiteral("Code"))->AsString(), QStringLiteral("c"));
        QVERIFY(table->CanModify());
    }

    void recordNumbers_data() { addBackends(); }
    // What a grid's scroll bar does, on a key of two columns: a jump to any record number and the
    // number of the record at hand, right after this program's own changes and another's.
    void recordNumbers()
    {
        QFETCH(bool, server);
        BackendDatabase db(server);
        // 1000 records in the key's order: (a0, 1) ... (a0, 100), (a1, 1) ..., their N counting on.
        db.make(QStringLiteral("paare"),
                QStringLiteral("CREATE TABLE paare (\"G\" VARCHAR(8), \"I\" INTEGER, \"N\" INTEGER, PRIMARY KEY (\"G\", \"I\"));"
                               "WITH RECURSIVE r(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM r WHERE n < 999) "
                               "INSERT INTO paare SELECT 'a' || (n / 100), n % 100 + 1, n + 1 FROM r"));
        auto table = db.open(QStringLiteral("paare"));
        auto numberAt = [&](qint64 recNo) {
            table->SetRecNo(recNo);
            return table->FieldByName(QStringLiteral("N"))->AsInteger();
        };
        for (qint64 recNo : {1, 2, 64, 65, 128, 129, 500, 999, 1000})
            QCOMPARE(numberAt(recNo), recNo);
        QCOMPARE(numberAt(1001), 1000);
        QCOMPARE(table->RecordCount(), 1000);
        for (qint64 recNo : {1, 63, 64, 65, 130, 1000}) {
            table->SetRecNo(recNo);
            table->Refresh();
            QCOMPARE(table->RecNo(), recNo);
        }
        // Another program deletes a record before number 500 and adds one after it.
        db.run(QStringLiteral("paare"), QStringLiteral("DELETE FROM paare WHERE \"N\" = 10; INSERT INTO paare VALUES ('a9', 0, 0)"));
        QCOMPARE(numberAt(500), 501);
        table->Refresh();
        QCOMPARE(table->RecNo(), 500);
        QCOMPARE(numberAt(900), 0);
        QCOMPARE(table->RecordCount(), 1000);
        // This program deletes one and inserts one before it.
        table->SetRecNo(100);
        table->Delete();
        QCOMPARE(numberAt(500), 502);
        table->Insert();
        table->FieldByName(QStringLiteral("G"))->SetAsString(QStringLiteral("a0"));
        table->FieldByName(QStringLiteral("I"))->SetAsInteger(0);
        table->FieldByName(QStringLiteral("N"))->SetAsInteger(-1);
        table->Post();
        QCOMPARE(table->RecNo(), 1);
        QCOMPARE(numberAt(500), 501);
        QCOMPARE(table->RecordCount(), 1000);
    }

    void recordNumbersAtTheEdges_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<int>("rows");
        for (bool server : {false, true}) {
            for (int rows : {0, 1, 63, 64, 65, 128, 65536, 65600, 140000})
                QTest::addRow("%s, %d", server ? "server" : "table files", rows) << server << rows;
        }
    }
    // Counts and jumps where the table's size meets the spacing of the samples and the length of
    // the walk's slices.
    void recordNumbersAtTheEdges()
    {
        QFETCH(bool, server);
        QFETCH(int, rows);
        BackendDatabase db(server);
        db.make(QStringLiteral("zahlen"), QStringLiteral("CREATE TABLE zahlen (\"K\" INTEGER PRIMARY KEY, \"N\" INTEGER);"
                                                         "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < %1) "
                                                         "INSERT INTO zahlen SELECT n * 2, n FROM r WHERE %1 > 0")
                                              .arg(rows));
        auto table = db.open(QStringLiteral("zahlen"));
        QCOMPARE(table->RecordCount(), rows);
        for (int recNo : {1, 2, 64, 65, 65536, 65537, rows - 1, rows}) {
            if (recNo < 1 || recNo > rows)
                continue;
            table->SetRecNo(recNo);
            QCOMPARE(table->FieldByName(QStringLiteral("N"))->AsInteger(), recNo);
            table->Refresh();
            QCOMPARE(table->RecNo(), recNo);
        }
    }

    void fieldsFromColumnTypes_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("readBack"); // what the field shows once posted, where not what it showed typed
        struct Row
        {
            const char *type;
            TFieldType kind;
            int size;
            const char *typed;
            int serverKind = -1; // where the server's column is another kind of field
            const char *serverReadBack = ""; // what the server makes of it, where it is not what was typed
        };
        const Row rows[] = {
            {"VARCHAR(12)", ftString, 12, "zwölf Zeiche"},
            {"TEXT", ftMemo, 0, "Text mit ' und \""},
            {"SMALLINT", ftSmallint, 0, "-32768"},
            {"INTEGER", ftInteger, 0, "2147483647"},
            {"BIGINT", ftLargeint, 0, "-9223372036854775808"},
            {"DOUBLE PRECISION", ftFloat, 0, "0,1"},
            {"REAL", ftFloat, 0, "2,5"},
            // exact on the server, as its decimal text
            {"NUMERIC(10,2)", ftFloat, 0, "1,1", ftBCD, "1,10"},
            {"BOOLEAN", ftBoolean, 0, "True"},
            {"DATE", ftDate, 0, "29.02.2024"},
            {"TIME", ftTime, 0, "23:59:58"},
            {"TIMESTAMP", ftDateTime, 0, "31.12.2026 10:11:12"},
        };
        for (bool server : {false, true}) {
            for (const Row &row : rows) {
                QTest::addRow("%s, %s", server ? "server" : "table files", row.type)
                    << server << QString::fromLatin1(row.type)
                    << (server && row.serverKind >= 0 ? row.serverKind : int(row.kind)) << row.size << QString::fromUtf8(row.typed)
                    << QString::fromLatin1(server ? row.serverReadBack : "");
            }
        }
    }
    // The kind and size of each field come from its column's type; what is typed into it is
    // stored and read back as it was typed.
    void fieldsFromColumnTypes()
    {
        QFETCH(bool, server);
        QFETCH(QString, type);
        QFETCH(int, kind);
        QFETCH(int, size);
        QFETCH(QString, typed);
        QFETCH(QString, readBack);
        BackendDatabase db(server);
        db.make(QStringLiteral("werte"), QStringLiteral("CREATE TABLE werte (\"Nr\" %KEY%, \"Wert\" %1)").arg(type));
        auto table = db.open(QStringLiteral("werte"));
        TField *field = table->FieldByName(QStringLiteral("Wert"));
        QCOMPARE(int(field->DataType()), kind);
        QCOMPARE(field->Size(), size);
        table->Insert();
        field->SetAsString(typed);
        const QString shown = readBack.isEmpty() ? field->AsString() : readBack;
        table->Post();
        table->Close();
        table->Open();
        QCOMPARE(table->FieldByName(QStringLiteral("Wert"))->AsString(), shown);
        // A post of another field leaves the value as it was (the check of every original value
        // holds for each kind).
        table->Edit();
        table->FieldByName(QStringLiteral("Wert"))->SetAsString(typed);
        table->Post();
        QCOMPARE(table->FieldByName(QStringLiteral("Wert"))->AsString(), shown);
    }

    void postsInsertsAndDeletes_data() { addBackends(); }
    void postsInsertsAndDeletes()
    {
        QFETCH(bool, server);
        BackendDatabase db(server);
        db.make(QStringLiteral("namen"), QString::fromLatin1(Persons));
        auto table = db.open(QStringLiteral("namen"));
        QCOMPARE(column(*table, QStringLiteral("Famname")), (QStringList{"Becker", "Schulz", "Weber"}));

        table->First();
        table->Edit();
        table->FieldByName(QStringLiteral("Famname"))->SetAsString(QStringLiteral("Bäcker"));
        table->Post();
        QCOMPARE(db.read(QStringLiteral("namen"), QStringLiteral("SELECT \"Famname\" FROM namen WHERE \"Nr\" = 1")),
                 QStringLiteral("Bäcker"));

        // An insert shows the record as stored, with the key that the database gave it.
        table->Insert();
        table->FieldByName(QStringLiteral("Famname"))->SetAsString(QStringLiteral("Neu"));
        table->Post();
        QCOMPARE(table->FieldByName(QStringLiteral("Nr"))->AsInteger(), 4);
        QCOMPARE(table->FieldByName(QStringLiteral("Famname"))->AsString(), QStringLiteral("Neu"));
        table->Prior();
        QCOMPARE(table->FieldByName(QStringLiteral("Nr"))->AsInteger(), 3);

        table->First();
        table->Delete();
        QCOMPARE(table->FieldByName(QStringLiteral("Nr"))->AsInteger(), 2);
        QCOMPARE(db.read(QStringLiteral("namen"), QStringLiteral("SELECT count(*) FROM namen")), QStringLiteral("3"));
    }

    // Which table a table file's name stands for, by one rule on both: the table named exactly as
    // the file, else the only one that differs in case alone. A file holding one table of another
    // name (a copy) stands for that table; a schema's other tables stand for no file.
    void tableForAFileName_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("tables");
        QTest::addColumn<QString>("opened"); // the table opened, or how the refusal begins
        const struct
        {
            const char *name;
            const char *tables;
            const char *files;  // on table files
            const char *server; // on the server
        } rows[] = {
            {"the same name", "größe", "größe", "größe"},
            {"differing in case", "GRÖßE", "GRÖßE", "GRÖßE"},
            {"the same name beside one differing in case", "GRÖßE größe", "größe", "größe"},
            {"two differing in case", "GRÖßE Größe",
             "engine: Die Datei 'größe.db' enthält mehrere Tabellen (GRÖßE, Größe) und keine namens 'größe'; nennen "
             "Sie eine davon mit Punkt hinter dem Dateinamen, etwa \"größe.db\".GRÖßE",
             "engine: Zu 'größe.db' passen mehrere Tabellen, die sich nur in der Schreibung unterscheiden (GRÖßE, "
             "Größe); schreiben Sie den Namen genau wie die Tabelle, etwa \"GRÖßE.db\""},
            {"another name alone", "andere", "andere", "engine: Die Tabelle 'größe.db' existiert nicht"},
        };
        for (bool server : {false, true}) {
            for (const auto &row : rows) {
                QTest::addRow("%s, %s", server ? "server" : "table files", row.name)
                    << server << QString::fromUtf8(row.tables) << QString::fromUtf8(server ? row.server : row.files);
            }
        }
    }

    void tableForAFileName()
    {
        QFETCH(bool, server);
        QFETCH(QString, tables);
        QFETCH(QString, opened);
        BackendDatabase db(server);
        QString sql;
        for (const QString &table : tables.split(QLatin1Char(' ')))
            sql += QStringLiteral("CREATE TABLE \"%1\" (a TEXT PRIMARY KEY); INSERT INTO \"%1\" VALUES ('%1');").arg(table);
        db.run(QStringLiteral("größe"), sql);
        QString shown;
        const QString message = failure([&] {
            auto table = db.open(QStringLiteral("größe"));
            table->First();
            shown = table->FieldByName(QStringLiteral("a"))->AsString();
        });
        QVERIFY2(message.isEmpty() ? shown == opened : message.startsWith(opened), qPrintable(message + shown));
    }

    // While the data set is browsed and someone sees it, a change that another program makes to
    // the table shows without a key: the record read again, a deleted one left for the next in
    // key order, the count following.
    void followsChangesMadeElsewhere_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("count");
        for (bool server : {false, true}) {
            const char *kind = server ? "server" : "table files";
            QTest::addRow("%s, update", kind) << server << "UPDATE namen SET \"Vorname\" = 'Anja' WHERE \"Nr\" = 1"
                                              << "Anja" << 3;
            QTest::addRow("%s, delete", kind) << server << "DELETE FROM namen WHERE \"Nr\" = 1" << "Bernd" << 2;
            QTest::addRow("%s, insert", kind) << server << "INSERT INTO namen VALUES (4, 'Dora', 'Krause', 40, NULL)"
                                              << "Anna" << 4;
        }
    }
    void followsChangesMadeElsewhere()
    {
        QFETCH(bool, server);
        QFETCH(QString, change);
        QFETCH(QString, shown);
        QFETCH(int, count);
        BackendDatabase db(server);
        db.make(QStringLiteral("namen"), QString::fromLatin1(Persons));
        const auto window = db.openShown(QStringLiteral("namen"));
        TTable *table = window->table.get();
        QCOMPARE(table->FieldByName(QStringLiteral("Vorname"))->AsString(), QStringLiteral("Anna"));
        QCOMPARE(table->RecordCount(), 3);
        db.run(QStringLiteral("namen"), change);
        QTRY_COMPARE_WITH_TIMEOUT(table->FieldByName(QStringLiteral("Vorname"))->AsString(), shown, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(table->RecordCount(), count, 5000);
        QCOMPARE(table->State(), dsBrowse);
    }

    void anEditInProgressIsKept_data() { addBackends(); }
    // A record being edited is never overwritten: the post is refused, saying that someone else
    // changed it, and once the edit is given up the change shows.
    void anEditInProgressIsKept()
    {
        QFETCH(bool, server);
        BackendDatabase db(server);
        db.make(QStringLiteral("namen"), QString::fromLatin1(Persons));
        const auto window = db.openShown(QStringLiteral("namen"));
        TTable *table = window->table.get();
        table->Edit();
        table->FieldByName(QStringLiteral("Vorname"))->SetAsString(QStringLiteral("Anne"));
        db.run(QStringLiteral("namen"), QStringLiteral("UPDATE namen SET \"Alter\" = 35 WHERE \"Nr\" = 1"));
        // Longer than the looks take to see a change.
        QTest::qWait(3000);
        QCOMPARE(table->State(), dsEdit);
        QCOMPARE(table->FieldByName(QStringLiteral("Vorname"))->AsString(), QStringLiteral("Anne"));
        QCOMPARE(table->FieldByName(QStringLiteral("Alter"))->AsInteger(), 34);
        QCOMPARE(failure([&] { table->Post(); }),
                 QStringLiteral("engine: Der Datensatz wurde inzwischen von einem anderen Programm oder Benutzer geändert; "
                                "nichts wurde überschrieben"));
        table->Cancel();
        QTRY_COMPARE_WITH_TIMEOUT(table->FieldByName(QStringLiteral("Alter"))->AsInteger(), 35, 5000);
        QCOMPARE(table->FieldByName(QStringLiteral("Vorname"))->AsString(), QStringLiteral("Anna"));
    }

    void aQueryOfThisProgramShowsAtOnce_data() { addBackends(); }
    // A change made by this program's query window shows at once, without waiting for a look;
    // where the record is being edited, the refused post says that the query window changed it.
    void aQueryOfThisProgramShowsAtOnce()
    {
        QFETCH(bool, server);
        BackendDatabase db(server);
        db.make(QStringLiteral("namen"), QString::fromLatin1(Persons));
        const auto window = db.openShown(QStringLiteral("namen"));
        TTable *table = window->table.get();
        db.query(QStringLiteral("UPDATE namen.db SET \"Vorname\" = 'Anja' WHERE \"Nr\" = 1"))->ExecSQL();
        QCoreApplication::processEvents();
        QCOMPARE(table->FieldByName(QStringLiteral("Vorname"))->AsString(), QStringLiteral("Anja"));

        table->Edit();
        table->FieldByName(QStringLiteral("Vorname"))->SetAsString(QStringLiteral("Anne"));
        auto deleting = db.query(QStringLiteral("DELETE FROM namen.db WHERE \"Nr\" = 1"));
        deleting->ExecSQL();
        QCoreApplication::processEvents();
        QCOMPARE(table->FieldByName(QStringLiteral("Vorname"))->AsString(), QStringLiteral("Anne"));
        QCOMPARE(failure([&] { table->Post(); }),
                 QStringLiteral("engine: Der Datensatz wurde inzwischen im Abfragefenster gelöscht"));
    }

    // On a server, a shown data set reads at most one statement every two seconds to look for
    // changes, and none at all while nobody sees it.
    void serverLooksAreFew()
    {
        BackendDatabase db(true);
        db.make(QStringLiteral("namen"), QString::fromLatin1(Persons));
        db.run(QStringLiteral("namen"), QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_stat_statements"));
        const auto window = db.openShown(QStringLiteral("namen"));
        const QString looks = QStringLiteral("SELECT coalesce(sum(calls), 0) FROM pg_stat_statements WHERE query "
                                             "LIKE '%pg_stat_get_tuples_inserted%'");
        QTest::qWait(1000);
        db.read(QStringLiteral("namen"), QStringLiteral("SELECT pg_stat_statements_reset()"));
        QTest::qWait(6500);
        const int shownLooks = db.read(QStringLiteral("namen"), looks).toInt();
        QVERIFY2(shownLooks >= 2 && shownLooks <= 4, qPrintable(QString::number(shownLooks)));
        window->seen.shown = false;
        db.read(QStringLiteral("namen"), QStringLiteral("SELECT pg_stat_statements_reset()"));
        QTest::qWait(3000);
        QCOMPARE(db.read(QStringLiteral("namen"), looks), QStringLiteral("0"));
    }

    void refusalsInTheSameWords_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expected");
        const struct
        {
            const char *action;
            const char *expected;
        } rows[] = {
            {"changed by another", "engine: Der Datensatz wurde inzwischen von einem anderen Programm oder Benutzer "
                                   "geändert; nichts wurde überschrieben"},
            {"deleted by another", "engine: Der Datensatz wurde inzwischen von einem anderen Programm oder Benutzer gelöscht"},
            {"update kept by a rule",
             "engine: Die Änderung wurde nicht gespeichert: die Tabelle hat sie verworfen (eine Regel der Tabelle ignoriert sie)"},
            {"delete kept by a rule",
             "engine: Der Datensatz wurde nicht gelöscht: die Tabelle hat das Löschen verworfen (eine Regel der Tabelle "
             "ignoriert es)"},
            {"too long", "Der Text ist zu lang für das Feld 'Vorname' (höchstens 20 Zeichen)"},
            {"required", "engine: Das Feld 'namen.Famname' muss einen Wert haben"},
            {"out of range", "70000 ist kein gültiger Wert für das Feld 'Alter'. Der erlaubte Bereich ist -32768 bis 32767"},
        };
        for (bool server : {false, true}) {
            for (const auto &row : rows) {
                QTest::addRow("%s, %s", server ? "server" : "table files", row.action)
                    << server << QString::fromLatin1(row.action) << QString::fromUtf8(row.expected);
            }
        }
    }
    void refusalsInTheSameWords()
    {
        QFETCH(bool, server);
        QFETCH(QString, action);
        QFETCH(QString, expected);
        BackendDatabase db(server);
        db.make(QStringLiteral("namen"), QString::fromLatin1(Persons));
        auto table = db.open(QStringLiteral("namen"));
        table->First();
        QString message;
        if (action == QLatin1String("changed by another") || action == QLatin1String("deleted by another")) {
            db.run(QStringLiteral("namen"), action.startsWith(QLatin1String("changed"))
                                                ? QStringLiteral("UPDATE namen SET \"Alter\" = 35 WHERE \"Nr\" = 1")
                                                : QStringLiteral("DELETE FROM namen WHERE \"Nr\" = 1"));
            table->Edit();
            table->FieldByName(QStringLiteral("Vorname"))->SetAsString(QStringLiteral("Anne"));
            message = failure([&] { table->Post(); });
            // Nothing was overwritten.
            QVERIFY(db.read(QStringLiteral("namen"), QStringLiteral("SELECT \"Vorname\" FROM namen WHERE \"Nr\" = 1"))
                    != QLatin1String("Anne"));
        } else if (action.endsWith(QLatin1String("kept by a rule"))) {
            // The table's own trigger drops the write without an error; nobody else changed the
            // record, so the message must not say so.
            const bool update = action.startsWith(QLatin1String("update"));
            const QString event = update ? QStringLiteral("UPDATE") : QStringLiteral("DELETE");
            db.run(QStringLiteral("namen"),
                   server ? QStringLiteral("CREATE FUNCTION keep() RETURNS trigger LANGUAGE plpgsql AS "
                                           "$$BEGIN RETURN NULL; END$$; "
                                           "CREATE TRIGGER keep BEFORE %1 ON namen FOR EACH ROW EXECUTE FUNCTION keep()")
                                .arg(event)
                          : QStringLiteral("CREATE TRIGGER keep BEFORE %1 ON namen BEGIN SELECT RAISE(IGNORE); END")
                                .arg(event));
            if (update) {
                table->Edit();
                table->FieldByName(QStringLiteral("Vorname"))->SetAsString(QStringLiteral("Anne"));
                message = failure([&] { table->Post(); });
            } else {
                message = failure([&] { table->Delete(); });
            }
            QCOMPARE(db.read(QStringLiteral("namen"), QStringLiteral("SELECT \"Vorname\" FROM namen WHERE \"Nr\" = 1")),
                     QStringLiteral("Anna"));
        } else if (action == QLatin1String("too long")) {
            table->Edit();
            message = failure([&] { table->FieldByName(QStringLiteral("Vorname"))->SetAsString(QString(21, QLatin1Char('x'))); });
        } else if (action == QLatin1String("required")) {
            table->Insert();
            table->FieldByName(QStringLiteral("Vorname"))->SetAsString(QStringLiteral("Ohne"));
            message = failure([&] { table->Post(); });
        } else {
            table->Edit();
            message = failure([&] { table->FieldByName(QStringLiteral("Alter"))->SetAsString(QStringLiteral("70000")); });
        }
        // The German text is the same; the database's own words may follow it in brackets.
        QVERIFY2(message.startsWith(expected), qPrintable(message));
    }

    void queries_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected"); // the first column's values, or the error
        const struct
        {
            const char *name;
            const char *sql;
            const char *expected;
        } rows[] = {
            {"table file reference", "SELECT \"Famname\" FROM namen.db ORDER BY \"Nr\"", "Becker,Schulz,Weber"},
            {"quoted reference with parameter", "SELECT \"Vorname\" FROM \"namen.db\" WHERE \"Nr\" > :ab ORDER BY \"Nr\"", "Bernd,Clara"},
            {"join over one table twice", "SELECT a.\"Famname\" FROM namen.db a JOIN namen.db b ON b.\"Nr\" = a.\"Nr\" + 1 ORDER BY a.\"Nr\"",
             "Becker,Schulz"},
            {"column named like a file", "SELECT 'namen.db' AS x FROM namen.db WHERE \"Nr\" = 1", "namen.db"},
            {"transaction", "BEGIN", "engine: Jede Anweisung wird sofort festgeschrieben; Transaktionen und Sicherungspunkte sind hier nicht erlaubt"},
            {"two statements", "SELECT 1; SELECT 2", "engine: Es kann nur eine SQL-Anweisung auf einmal ausgeführt werden"},
            {"empty", "-- nichts", "Keine SQL-Anweisung verfügbar"},
        };
        for (bool server : {false, true}) {
            for (const auto &row : rows) {
                QTest::addRow("%s, %s", server ? "server" : "table files", row.name)
                    << server << QString::fromUtf8(row.sql) << QString::fromUtf8(row.expected);
            }
        }
    }
    void queries()
    {
        QFETCH(bool, server);
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        BackendDatabase db(server);
        db.make(QStringLiteral("namen"), QString::fromLatin1(Persons));
        auto q = db.query(sql);
        if (!q->Params().empty())
            q->ParamByName(QStringLiteral("ab")).SetValue(1);
        QString result = failure([&] { q->Open(); });
        if (result.isEmpty())
            result = column(*q, q->Fields(0)->FieldName()).join(QLatin1Char(','));
        QCOMPARE(result, expected);
    }

    void changesByStatement_data() { addBackends(); }
    void changesByStatement()
    {
        QFETCH(bool, server);
        BackendDatabase db(server);
        db.make(QStringLiteral("namen"), QString::fromLatin1(Persons));
        auto q = db.query(QStringLiteral("UPDATE namen.db SET \"Alter\" = \"Alter\" + 1 WHERE \"Nr\" < 3"));
        q->ExecSQL();
        QCOMPARE(q->RowsAffected(), 2);
        QCOMPARE(db.read(QStringLiteral("namen"), QStringLiteral("SELECT sum(\"Alter\") FROM namen")), QStringLiteral("114"));
        // A new table made by the statement is a table of the directory afterwards.
        db.query(QStringLiteral("CREATE TABLE \"neu.db\" (\"Nr\" INTEGER PRIMARY KEY, \"Name\" TEXT)"))->ExecSQL();
        db.query(QStringLiteral("INSERT INTO neu.db VALUES (1, 'eins')"))->ExecSQL();
        auto table = db.open(QStringLiteral("neu"));
        QCOMPARE(table->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("eins"));
    }

    // Reals and decimals as a German desk writes them: shown and typed with a decimal comma and
    // no thousands points. A point, or any other text that is no number in that form, is refused
    // with the field's name and the form it takes, never read as another number; what is stored
    // is the number meant, as SQL reads it.
    void numbersAsADeskWritesThem_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // a number as SQL writes it; "" where refused
        QTest::addColumn<QString>("shown");  // after the post
        const struct
        {
            const char *name, *field, *typed, *stored, *shown;
        } cases[] = {
            {"real with a decimal comma", "Satz", "12,75", "12.75", "12,75"},
            {"real, negative, a comma first", "Satz", "-,5", "-0.5", "-0,5"},
            {"real with an exponent", "Satz", "1,5e3", "1500", "1500,0"},
            {"real with blanks around", "Satz", " 7,25 ", "7.25", "7,25"},
            {"real with a thousands point", "Satz", "1.234,5", "", ""},
            {"real with a decimal point", "Satz", "1200.5", "", ""},
            {"real with two commas", "Satz", "1,2,3", "", ""},
            {"real with a unit", "Satz", "12 Euro", "", ""},
            {"decimal with a decimal comma", "Betrag", "1234,56", "1234.56", "1234,56"},
            {"decimal with a thousands point", "Betrag", "1.234,5", "", ""},
            {"decimal with a decimal point", "Betrag", "12.5", "", ""},
        };
        for (const bool server : {false, true}) {
            for (const auto &row : cases) {
                QTest::addRow("%s: %s", server ? "server" : "table files", row.name)
                    << server << QString::fromLatin1(row.field) << QString::fromLatin1(row.typed)
                    << QString::fromLatin1(row.stored) << QString::fromLatin1(row.shown);
            }
        }
    }
    void numbersAsADeskWritesThem()
    {
        QFETCH(bool, server);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        BackendDatabase db(server);
        // The table files' NUMERIC is a real; a server's numeric is kept as its exact digits.
        db.make(QStringLiteral("zahlen"), QStringLiteral("CREATE TABLE zahlen (\"Nr\" %KEY%, \"Satz\" DOUBLE PRECISION, "
                                                         "\"Betrag\" NUMERIC); INSERT INTO zahlen VALUES (1, 300, 1234.50)"));
        auto table = db.open(QStringLiteral("zahlen"));
        QCOMPARE(table->FieldByName(QStringLiteral("Satz"))->AsString(), QStringLiteral("300,0"));
        QCOMPARE(table->FieldByName(QStringLiteral("Betrag"))->AsString(),
                 server ? QStringLiteral("1234,50") : QStringLiteral("1234,5"));
        auto holds = [&](const QString &number) {
            return db.read(QStringLiteral("zahlen"), QStringLiteral("SELECT CASE WHEN \"%1\" = %2 THEN 'ja' ELSE 'nein' END "
                                                                    "FROM zahlen").arg(field, number));
        };
        table->Edit();
        const QString refusal = failure([&] { table->FieldByName(field)->SetAsString(typed); });
        if (stored.isEmpty()) {
            QCOMPARE(refusal, QStringLiteral("'%1' ist kein gültiger Wert für das Feld '%2': erwartet wird eine Zahl mit "
                                             "Dezimalkomma und ohne Tausenderpunkte, etwa 1234,5")
                                  .arg(typed, field));
            table->Cancel();
            QCOMPARE(holds(field == QLatin1String("Satz") ? QStringLiteral("300") : QStringLiteral("1234.5")), QStringLiteral("ja"));
            return;
        }
        QCOMPARE(refusal, QString());
        table->Post();
        QCOMPARE(holds(stored), QStringLiteral("ja"));
        QCOMPARE(table->FieldByName(field)->AsString(), shown);
        // What a field shows it takes back unchanged.
        table->Edit();
        table->FieldByName(field)->SetAsString(shown);
        table->Post();
        QCOMPARE(holds(stored), QStringLiteral("ja"));
    }
};

QTEST_GUILESS_MAIN(tst_Backends)
#include "tst_backends.moc"
