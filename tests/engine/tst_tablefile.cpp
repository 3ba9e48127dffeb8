// The engine's table files: which table, fields, order, resolution of names, checked writes.
#include "Backend.h"
#include "common/EngineError.h"
#include "common/Paths.h"
#include "files/QueryResult.h"
#include "files/Session.h"
#include "files/TableFile.h"
#include "SmallDisk.h"
#include "TableFixture.h"

#include <QTest>

#include <sqlite3.h>

#include <functional>
#include <optional>

#include <cstdio>
#include <unistd.h>

using namespace engine;

namespace {

// A NULL comes out as empty text, so the expected lists below write a NULL key as nothing before
// the '|'.
QString text(const Value &value)
{
    return QString::fromStdString(value.toText());
}

// Walks from first() through next(), so the result shows the table's own order as well as the
// values. The field index counts from 0.
std::vector<QString> column(TableFile &table, int field)
{
    std::vector<QString> values;
    for (auto record = table.first(); record; record = table.next(*record))
        values.push_back(text(record->values[std::size_t(field)]));
    return values;
}

// Gives 0 when the action throws nothing, which lets a table row expect success with code 0. Only
// EngineError is turned into a code; any other exception goes on to the caller.
int errorCode(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EngineError &error) {
        return error.code();
    }
    return 0;
}

} // namespace

// Opens small SQLite files through TableFile, changes them through it or behind its back with
// TableFixture::exec, and compares what the table reports with what the file really holds. The
// open files share one Session, so many tests are about what one table object, query or foreign
// program does to another. Expected failures are compared by code through errorCode(), or caught
// directly where the problem's details matter.
class tst_TableFile : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after each test function and each data row. The tables and queries are
    // locals of the tests and gone by then, so the next test can start with a new session.
    void cleanup() { Session::shutdownIfIdle(); }

    void fieldsFromDeclaredTypes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("size");
        QTest::newRow("type-1 varchar") << "VARCHAR(20)" << int(FieldKind::String) << 20;
        QTest::newRow("type-2 char") << "char(3)" << int(FieldKind::String) << 3;
        QTest::newRow("type-3 text") << "TEXT" << int(FieldKind::Memo) << 0;
        QTest::newRow("type-4 smallint") << "SMALLINT" << int(FieldKind::SmallInt) << 0;
        QTest::newRow("type-5 integer") << "INTEGER" << int(FieldKind::Integer) << 0;
        QTest::newRow("type-6 bigint") << "BIGINT" << int(FieldKind::LargeInt) << 0;
        // The numbers in parentheses become a size only for the character types; precision and
        // scale leave it at 0.
        QTest::newRow("type-7 decimal") << "DECIMAL(10,2)" << int(FieldKind::Float) << 0;
        QTest::newRow("type-8 boolean") << "BOOLEAN" << int(FieldKind::Boolean) << 0;
        QTest::newRow("type-9 date") << "DATE" << int(FieldKind::Date) << 0;
        QTest::newRow("type-10 timestamp") << "TIMESTAMP" << int(FieldKind::DateTime) << 0;
        QTest::newRow("type-11 blob") << "BLOB" << int(FieldKind::Blob) << 0;
        // SQLite allows a column without a type, and such a column is treated like TEXT.
        QTest::newRow("type-12 none") << "" << int(FieldKind::Memo) << 0;
    }

    void fieldsFromDeclaredTypes()
    {
        QFETCH(QString, type);
        QFETCH(int, kind);
        QFETCH(int, size);
        const FieldDef field = describeColumn("f", type.toStdString());
        QCOMPARE(int(field.kind), kind);
        QCOMPARE(field.size, size);
    }

    void opensThroughTheDriveMapWithoutRegardToCase()
    {
        TableFixture fixture;
        fixture.makePersons();
        // Directory and file name are given in another case than on disk. The comparisons that
        // follow expect the real spelling of the file in path(), not the one asked for.
        TableFile table("C:\\QUENBRIX\\Kelmor\\database", "NAMEN.DB");
        QCOMPARE(QString::fromStdString(table.tableName()), QStringLiteral("namen"));
        QCOMPARE(QString::fromStdString(table.path()), fixture.path("quenbrix/kelmor/database/namen.db"));
        QCOMPARE(table.fields().size(), std::size_t(5));
        QCOMPARE(QString::fromStdString(table.fields()[3].name), QStringLiteral("Alter"));
        QCOMPARE(table.fields()[1].size, 20);
        QVERIFY(table.fields()[2].required);
        QVERIFY(table.canModify());
        QCOMPARE(column(table, 1), (std::vector<QString>{"Anna", "Bernd", "Clara"}));
        // The same file opened through its native directory, without a drive letter.
        TableFile native(fixture.dir("quenbrix/kelmor/database").toStdString(), "namen.db");
        QCOMPARE(native.count(), 3);
    }

    void driveMapStaysBelowItsRoot()
    {
        TableFixture fixture;
        // Each ".." stops at the drive's root, so two of them followed by "etc" still end below
        // the fixture's root and not in the system's own directory.
        QCOMPARE(QString::fromStdString(resolvePath("c:\\..\\..\\etc")), fixture.root() + "/etc");
        // A drive letter that leads nowhere is reported like a missing file.
        QCOMPARE(errorCode([] { resolvePath("q:\\daten"); }), int(FileMissingCode));
    }

    void navigationInKeyOrder()
    {
        TableFixture fixture;
        const QString file = fixture.path("k.db");
        // The rows go in as m, b, z, a, so a walk by rowid would give that order and not a, b, m,
        // z.
        TableFixture::exec(file, "CREATE TABLE k (name TEXT PRIMARY KEY NOT NULL, n INT);"
                                 "INSERT INTO k VALUES ('m', 1), ('b', 2), ('z', 3), ('a', 4);");
        TableFile table(fixture.root().toStdString(), "k.db");
        QCOMPARE(column(table, 0), (std::vector<QString>{"a", "b", "m", "z"}));
        auto last = table.last();
        QCOMPARE(text(last->values[0]), QStringLiteral("z"));
        QCOMPARE(text(table.prior(*last)->values[0]), QStringLiteral("m"));
        // Beyond either end there is no record, and that is an empty result, not an error.
        QVERIFY(!table.next(*last));
        QVERIFY(!table.prior(*table.first()));
        // Three keys sort before "z": a, b and m.
        QCOMPARE(table.countBefore(*last), 3);
    }

    // Key order whatever the keys hold: NULLs first, as SQLite sorts them, and a key that is not
    // the rowid (INTEGER PRIMARY KEY DESC) in its own order. Every record is reached both ways.
    void navigationReachesEveryRecord_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QStringList>("order");
        // "Becker|" is the record with the NULL first name; it precedes "Becker|Anna" because NULL
        // sorts before any text in the second key column too.
        QTest::newRow("nav-1 NULL in the leading key column")
            << "CREATE TABLE p (Famname TEXT, Vorname TEXT, PRIMARY KEY (Famname, Vorname));"
               "INSERT INTO p VALUES ('Weber', 'Clara'), ('Becker', 'Anna'), (NULL, 'Nina'), ('Becker', NULL);"
            << QStringList{"|Nina", "Becker|", "Becker|Anna", "Weber|Clara"};
        // No key is NULL when the table is opened, so a walk that settled then on plain
        // comparisons would miss the record added later. A comparison with NULL is never true in
        // SQL.
        QTest::newRow("nav-2 NULL added after the open")
            << "CREATE TABLE p (Famname TEXT, Vorname TEXT, PRIMARY KEY (Famname, Vorname));"
               "INSERT INTO p VALUES ('Weber', 'Clara'), ('Becker', 'Anna');"
            << QStringList{"|Nina", "Becker|Anna", "Weber|Clara"};
        // Two records share the key NULL, and SQLite allows that in a rowid table. Only the rowid
        // tells them apart, so y, inserted before w, comes first.
        QTest::newRow("nav-3 two NULL keys")
            << "CREATE TABLE p (Famname TEXT PRIMARY KEY, Vorname TEXT);"
               "INSERT INTO p VALUES ('b', 'x'), (NULL, 'y'), ('a', 'z'), (NULL, 'w');"
            << QStringList{"|y", "|w", "a|z", "b|x"};
        // With DESC the column is no alias of the rowid: the keys 30, 10, 20 get the rowids 1, 2,
        // 3. The walk must follow the key values, ascending.
        QTest::newRow("nav-4 integer primary key descending is a key of its own")
            << "CREATE TABLE p (Famname INTEGER PRIMARY KEY DESC, Vorname TEXT);"
               "INSERT INTO p VALUES (30, 'c'), (10, 'a'), (20, 'b');"
            << QStringList{"10|a", "20|b", "30|c"};
    }

    void navigationReachesEveryRecord()
    {
        QFETCH(QString, schema);
        QFETCH(QStringList, order);
        TableFixture fixture;
        const QString file = fixture.path("p.db");
        TableFixture::exec(file, schema);
        TableFile table(fixture.root().toStdString(), "p.db");
        // The extra insert has to come after the open, and the row is picked by its name, so
        // renaming the row in the _data function would silently drop this step.
        if (QTest::currentDataTag() == QByteArray("nav-2 NULL added after the open"))
            TableFixture::exec(file, "INSERT INTO p VALUES (NULL, 'Nina')");
        auto name = [](const Record &record) { return text(record.values[0]) + "|" + text(record.values[1]); };
        QStringList forward, backward;
        // The loop stops one record past the expected number, so a walk that goes round in circles
        // ends and fails the comparison instead of hanging.
        for (auto record = table.first(); record && forward.size() <= order.size(); record = table.next(*record)) {
            forward << name(*record);
            // The record just added is the last in the list, so as many records lie before it as
            // the list holds without it: 0 for the first.
            QCOMPARE(table.countBefore(*record), forward.size() - 1);
        }
        for (auto record = table.last(); record && backward.size() <= order.size(); record = table.prior(*record))
            backward.prepend(name(*record));
        QCOMPARE(forward, order);
        QCOMPARE(backward, order);
    }

    // Record numbers on every kind of key, from the key samples: each seek lands on the record
    // that many steps from the first, and the record's number comes back from it. 1000 records
    // span many samples; the numbers tried sit on and beside their edges.
    void recordNumbersOnEveryKey_data()
    {
        QTest::addColumn<QString>("schema");
        // Counts i from 1 to 1000 within SQL, so each schema below fills its table in one
        // statement.
        const QString rows = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) ";
        QTest::newRow("num-1 rowids without a gap") << "CREATE TABLE t (v TEXT);" + rows + "INSERT INTO t SELECT 'v' || i FROM n;";
        // The remainder makes the rowids uneven and out of insertion order: i = 5, 6, 7 give 20,
        // 24, 21. No two are equal, since within seven steps the sums differ modulo 21.
        QTest::newRow("num-2 rowids with gaps")
            << "CREATE TABLE t (v TEXT);" + rows + "INSERT INTO t (rowid, v) SELECT i * 3 + i % 7, 'v' || i FROM n;";
        // The multiplier is odd, so the products modulo 2^32 do not repeat, and they scatter the
        // keys against the order of insertion. Eight padded hex digits make text order agree with
        // number order.
        QTest::newRow("num-3 text key, rowid table")
            << "CREATE TABLE t (k TEXT PRIMARY KEY, v TEXT);" + rows
                   + "INSERT INTO t SELECT printf('%08x', (i * 2654435761) % 4294967296), 'v' || i FROM n;";
        // Each value of the first column occurs 100 times, so a position has to take the second
        // column into account. There is no rowid to fall back on.
        QTest::newRow("num-4 key of two columns without rowid")
            << "CREATE TABLE t (a INT, b TEXT, v, PRIMARY KEY (a, b)) WITHOUT ROWID;" + rows
                   + "INSERT INTO t SELECT i % 10, 'b' || i, i FROM n;";
        // Every fifth key is NULL, which puts 200 NULL keys first. The record numbers tried from 1
        // to 129 all lie among them, where only the rowid separates one record from the next.
        QTest::newRow("num-5 key that may be NULL")
            << "CREATE TABLE t (a TEXT PRIMARY KEY, v);" + rows
                   + "INSERT INTO t SELECT CASE WHEN i % 5 = 0 THEN NULL ELSE 'a' || i END, i FROM n;";
        // Upper and lower case alternate, so a binary comparison would put every 'K' before every
        // 'k', while the column's collation mixes them.
        QTest::newRow("num-6 NOCASE text key")
            << "CREATE TABLE t (k TEXT COLLATE NOCASE PRIMARY KEY, v);" + rows
                   + "INSERT INTO t SELECT CASE WHEN i % 2 = 0 THEN 'K' ELSE 'k' END || i, i FROM n;";
    }

    void recordNumbersOnEveryKey()
    {
        QFETCH(QString, schema);
        TableFixture fixture;
        TableFixture::exec(fixture.path("t.db"), schema);
        TableFile table(fixture.root().toStdString(), "t.db");
        std::vector<Record> walked;
        // The walk from record to record is the reference: record n is at index n - 1, and the
        // seeks below are measured against it.
        for (auto record = table.first(); record; record = table.next(*record))
            walked.push_back(*record);
        QCOMPARE(walked.size(), std::size_t(1000));
        // The numbers start with the last record and then jump back, so a seek cannot rely on
        // having passed the records before it in order.
        for (std::int64_t recNo : {1000, 1, 2, 63, 64, 65, 128, 129, 500, 937, 999}) {
            auto found = table.seek(recNo);
            QVERIFY2(found, qPrintable(QString::number(recNo)));
            QCOMPARE(found->values, walked[std::size_t(recNo - 1)].values);
            QCOMPARE(table.countBefore(*found), recNo - 1);
        }
        // One past the last record gives an empty result and must leave the count at 1000.
        QVERIFY(!table.seek(1001));
        QCOMPARE(table.count(), 1000);
        // Index 700 is record 701, so 700 records lie before it.
        QCOMPARE(table.countBefore(walked[700]), 700);
    }

    // The samples describe the file as it was: after another program's change, or a change of
    // this program's own that moves records, the numbers are found anew; an own change that moves
    // nothing (a value, an appended record) keeps them. Writes that a trigger or a REPLACE clause
    // widens move records the write does not name.
    void recordNumbersFollowChanges_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("change"); // other:SQL, insert, update, remove
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("at500"); // v of record 500 afterwards
        // The keys are the even numbers from 2 to 2000. That leaves odd keys free between records
        // and in front, and record n holds 'v' followed by n, so a shift can be read off the
        // value.
        const QString table = "CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT UNIQUE);"
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                              "INSERT INTO t SELECT i * 2, 'v' || i FROM n;";
        // The keys 2 to 20 go, which is ten records. 990 remain, and the former record 510 becomes
        // record 500.
        QTest::newRow("chg-1 another program deletes before") << table << "other:DELETE FROM t WHERE k < 21" << 990 << "v510";
        QTest::newRow("chg-2 another program inserts before") << table << "other:INSERT INTO t VALUES (1, 'x')" << 1001 << "v499";
        // Key 3 falls between 2 and 4 and becomes record 2, which moves every later record up by
        // one.
        QTest::newRow("chg-3 own insert between") << table << "insert:3" << 1001 << "v499";
        QTest::newRow("chg-4 own insert appended") << table << "insert:5000" << 1001 << "v500";
        QTest::newRow("chg-5 own update of a value") << table << "update" << 1000 << "v500";
        QTest::newRow("chg-6 own delete") << table << "remove" << 999 << "v501";
        // The insert of key 5000 looks like a plain append, but the trigger adds key 5000 - 4999 =
        // 1 in front of all others. That second insert does not fire the WHEN condition, so the
        // count is 1002.
        QTest::newRow("chg-7 trigger inserts a second record")
            << table + "CREATE TRIGGER twice AFTER INSERT ON t WHEN new.k > 4000 BEGIN "
                       "INSERT INTO t VALUES (new.k - 4999, 'y'); END;"
            << "insert:5000" << 1002 << "v499";
        // 'v3' belongs to the record with key 6. The insert deletes that record because of the
        // conflict and appends its own, so the count stays 1000 while everything behind the third
        // record moves down by one.
        QTest::newRow("chg-8 REPLACE drops another record")
            << "CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT UNIQUE ON CONFLICT REPLACE);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
               "INSERT INTO t SELECT i * 2, 'v' || i FROM n;"
            << "insert:5000:v3" << 1000 << "v501";
    }

    void recordNumbersFollowChanges()
    {
        QFETCH(QString, schema);
        QFETCH(QString, change);
        QFETCH(int, count);
        QFETCH(QString, at500);
        TableFixture fixture;
        const QString file = fixture.path("t.db");
        TableFixture::exec(file, schema);
        TableFile table(fixture.root().toStdString(), "t.db");
        // Asking for the count before the change makes sure the table already knows its records,
        // so the comparisons afterwards test whether that knowledge is renewed.
        QCOMPARE(table.count(), 1000);
        // The change is split at its colons: "insert:5000:v3" gives the action, the key and the
        // value. The SQL of an "other" row must therefore contain no colon.
        const QStringList parts = change.split(':');
        if (parts[0] == "other") {
            TableFixture::exec(file, parts[1]);
        } else if (parts[0] == "insert") {
            const QString v = parts.size() > 2 ? parts[2] : QStringLiteral("neu");
            table.insert({Value::fromInteger(parts[1].toLongLong()), Value::fromText(v.toStdString())}, {true, true});
        } else if (parts[0] == "update") {
            // Record 300 lies before record 500, so a removal here shows in the value expected at
            // 500, while an update does not move it.
            const Record record = *table.seek(300);
            table.update(record, {record.values[0], Value::fromText("neu")});
        } else if (parts[0] == "remove") {
            table.remove(*table.seek(300));
        }
        QCOMPARE(table.count(), count);
        QCOMPARE(text(table.seek(500)->values[1]), at500);
        // The last record must agree with the count from both sides: by the number of records
        // before it, and by seeking that number.
        QCOMPARE(table.countBefore(*table.last()), count - 1);
        QCOMPARE(table.seek(count)->values, table.last()->values);
    }

    // A grid has the count go on between events: it stops when asked, goes on only as far as it
    // is asked to, and starts afresh where another program changed the file between two slices.
    void countGoesOnInSlices()
    {
        TableFixture fixture;
        const QString file = fixture.path("t.db");
        // The rowids are handed out in the order of insertion, so at first the value v is also the
        // record's number.
        TableFixture::exec(file, "CREATE TABLE t (v);"
                                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
                                 "INSERT INTO t SELECT i FROM n;");
        TableFile table(fixture.root().toStdString(), "t.db");
        // The first answer must come before all 300000 records are read, so it is more than
        // nothing and less than the whole.
        const std::int64_t first = table.fetchedCount();
        QVERIFY(first > 0 && first < 300000);
        QVERIFY(table.reading());
        QVERIFY(!table.readSlice(1));
        table.stopReading();
        QVERIFY(!table.reading());
        // Once stopped, asking for the count again must not push it on, so two calls in a row give
        // the same number.
        const std::int64_t stopped = table.fetchedCount();
        QCOMPARE(table.fetchedCount(), stopped);
        // A seek past the part already counted reads on far enough to reach its record, even
        // though reading was stopped.
        QCOMPARE(table.seek(stopped + 10)->values[0].integer, stopped + 10);
        QVERIFY(table.fetchedCount() >= stopped + 10);

        table.readOn();
        QVERIFY(!table.readSlice(1));
        // Another connection deletes five records while the count is half done. What was counted
        // so far is no longer true, and adding the rest to it would give a wrong total.
        TableFixture::exec(file, "DELETE FROM t WHERE v <= 5");
        // readSlice() returns false as long as there is more to read, so the loop ends when the
        // count is complete.
        while (!table.readSlice(1000)) {
        }
        QVERIFY(table.fetchedAll());
        QCOMPARE(table.fetchedCount(), 299995);
        // With 1 to 5 gone, every record's value is five more than its number.
        QCOMPARE(table.seek(1)->values[0].integer, 6);
        QCOMPARE(table.seek(150000)->values[0].integer, 150005);
    }

    // An engine that fails to start fails the next open, and leaves a table file that is open
    // still working on its session.
    void startFailureLeavesOpenTablesAlone()
    {
        TableFixture fixture;
        fixture.makePersons(QStringLiteral("d"));
        TableFile table(fixture.path("d").toStdString(), "namen.db");
        // The switch is set only after the first table is open, so that table's session has
        // already started and must survive the refusal.
        Session::setStartFailure(true);
        bool refused = false;
        try {
            TableFile other(fixture.path("d").toStdString(), "namen.db");
        } catch (const StartError &) {
            refused = true;
        }
        // The failure is switched off before anything is checked: a failing QVERIFY returns at
        // once and would leave the setting on for the tests that follow.
        Session::setStartFailure(false);
        QVERIFY(refused);
        QCOMPARE(text(table.last()->values[1]), QStringLiteral("Clara"));
    }

    // An insert that the table drops (a conflict clause, a trigger) is an error, not another
    // record; a key that the table makes itself (a default) still finds the new record.
    void insertsAreFoundOrRefused_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("stored");
        // SQLite reports an insert ignored on conflict as a success without a row. The old record
        // must be the only one left, and the caller must get an error instead of a record that
        // does not exist.
        QTest::newRow("ins-1 unique, ignored on conflict")
            << "CREATE TABLE p (a TEXT UNIQUE ON CONFLICT IGNORE, b TEXT); INSERT INTO p VALUES ('neu', 'alt');"
            << int(RecordNotInsertedCode) << "alt";
        QTest::newRow("ins-2 trigger ignoring the row")
            << "CREATE TABLE p (a TEXT, b TEXT); INSERT INTO p VALUES ('x', 'alt');"
               "CREATE TRIGGER t BEFORE INSERT ON p BEGIN SELECT RAISE(IGNORE); END;"
            << int(RecordNotInsertedCode) << "alt";
        // Without a rowid there is no last insert rowid to find the record by, and the caller
        // never gave a key. The record has to be found under the default key 7.
        QTest::newRow("ins-3 key by default without rowid")
            << "CREATE TABLE p (a TEXT, b TEXT, k INTEGER DEFAULT 7, PRIMARY KEY (k)) WITHOUT ROWID;" << 0 << "neu";
    }

    void insertsAreFoundOrRefused()
    {
        QFETCH(QString, schema);
        QFETCH(int, code);
        QFETCH(QString, stored);
        TableFixture fixture;
        const QString file = fixture.path("p.db");
        TableFixture::exec(file, schema);
        TableFile table(fixture.root().toStdString(), "p.db");
        std::vector<Value> values(table.fields().size());
        values[0] = Value::fromText("neu");
        values[1] = Value::fromText("neu");
        std::vector<bool> assigned(values.size(), false);
        // Only the first two fields are marked as assigned. In the third schema the key column k
        // stays unassigned, so its default applies.
        assigned[0] = assigned[1] = true;
        std::optional<Record> inserted;
        // If insert() throws, the optional stays empty and the check of the returned record is
        // skipped.
        QCOMPARE(errorCode([&] { inserted = table.insert(values, assigned); }), code);
        if (inserted)
            QCOMPARE(text(inserted->values[1]), QStringLiteral("neu"));
        // group_concat joins column b of all records, so one comparison shows both what is stored
        // and that nothing else was added.
        QCOMPARE(TableFixture::read(file, "SELECT group_concat(b) FROM p"), stored);
        QCOMPARE(table.count(), 1);
    }

    // A thousand columns: the check that the record is unchanged stays within SQLite's depth limit.
    void postsOnAThousandColumns()
    {
        TableFixture fixture;
        const QString file = fixture.path("breit.db");
        QStringList columns, values;
        for (int i = 0; i < 1000; ++i) {
            columns << QStringLiteral("c%1 INTEGER").arg(i);
            values << QString::number(i);
        }
        // The table has no key of its own, and SQLite's default limits allow an expression depth
        // of 1000. One comparison per column, chained one after another, would reach that depth.
        TableFixture::exec(file, "CREATE TABLE breit (" + columns.join(", ") + "); INSERT INTO breit VALUES ("
                                     + values.join(", ") + ");");
        TableFile table(fixture.root().toStdString(), "breit.db");
        Record record = *table.first();
        std::vector<Value> changed = record.values;
        // The last column is the one changed, so the whole width has to take part in the write.
        changed[999] = Value::fromInteger(-1);
        // The returned record replaces the old one because remove() checks the values again: with
        // the old -1-less record, the removal would be refused as changed.
        record = table.update(record, changed);
        QCOMPARE(TableFixture::read(file, "SELECT c999 FROM breit"), QStringLiteral("-1"));
        table.remove(record);
        QCOMPARE(TableFixture::read(file, "SELECT count(*) FROM breit"), QStringLiteral("0"));
    }

    // A table file appears under its name only when it is complete.
    void aMadeTableFileAppearsOnlyWhole()
    {
        TableFixture fixture;
        const std::string directory = fixture.root().toStdString();
        const std::vector<NewColumn> columns = {{"x", FieldKind::Integer}};
        {
            // This writer is destroyed at the end of the block without finish(), which must leave
            // neither the table file nor its ".part" file behind.
            const std::unique_ptr<TableWriter> writer = backendFor(directory).makeTable(directory, "neu.db", columns);
            writer->add({Value::fromInteger(1)});
            QVERIFY(!QFile::exists(fixture.path("neu.db")));
        }
        QVERIFY(!QFile::exists(fixture.path("neu.db")));
        QVERIFY(!QFile::exists(fixture.path("neu.db.part")));
        // The same name can be used again after the abandoned attempt. Only finish() brings the
        // file to its final name, and the table inside is named after the file.
        const std::unique_ptr<TableWriter> writer = backendFor(directory).makeTable(directory, "neu.db", columns);
        writer->add({Value::fromInteger(1)});
        writer->finish();
        QCOMPARE(TableFixture::read(fixture.path("neu.db"), "SELECT x FROM neu"), QStringLiteral("1"));
        QVERIFY(!QFile::exists(fixture.path("neu.db.part")));
    }

    // A file stays attached while any table object uses it and is detached when the last one
    // closes; at most ten files are open at once, and closing one makes room for another.
    void filesAttachedWhileUsed()
    {
        TableFixture fixture;
        // Eleven files, one more than can be open at once.
        for (int i = 0; i < 11; ++i)
            TableFixture::exec(fixture.path(QStringLiteral("t%1.db").arg(i)), "CREATE TABLE t (x); INSERT INTO t VALUES (1);");
        // Asks the shared session's own connection which files it has attached. Exactly one entry
        // must match the path, so a file attached twice would count as wrong too.
        auto attached = [&fixture](int i) {
            Statement files(Session::instance().handle(), "SELECT count(*) FROM pragma_database_list WHERE file = ?1");
            files.bind(1, Value::fromText(fixture.path(QStringLiteral("t%1.db").arg(i)).toStdString()));
            files.step();
            return files.column(0).integer == 1;
        };
        const std::string root = fixture.root().toStdString();
        {
            TableFile first(root, "t0.db");
            {
                // The other spelling must join the existing attachment. When this object closes,
                // the first one still needs the file, so it has to stay attached.
                TableFile second(root, "T0.DB");
                QVERIFY(attached(0));
            }
            QVERIFY(attached(0));
            QCOMPARE(first.count(), 1);
        }
        QVERIFY(!attached(0));

        std::vector<std::unique_ptr<TableFile>> open;
        for (int i = 0; i < 10; ++i)
            open.push_back(std::make_unique<TableFile>(root, "t" + std::to_string(i) + ".db"));
        // Ten files are held open by the vector, and the eleventh gets SQLite's own error from
        // ATTACH, whose default limit is ten.
        QCOMPARE(errorCode([&] { TableFile eleventh(root, "t10.db"); }), SQLITE_ERROR);
        // Destroying one table must detach its file at once, since the next line needs the place.
        open.pop_back();
        QCOMPARE(TableFile(root, "t10.db").count(), 1);
    }

    // A value over the size limit, stored by another tool or made enormous by a hostile schema,
    // is never built in memory, and keeps no record out of reach: each record is found in both
    // directions and by its number, the value read as null and named tooLarge. Such a record can
    // be deleted, not changed (SQLite would have to read the value to rewrite it).
    void valuesOverTheLimitAreReadAround_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("walk"); // x of each record in order, '*' after one read around
        // One byte over the limit, the smallest size that has to be read around.
        const QString large = QString::number(Session::MaxValueBytes + 1);
        QTest::newRow("rowid, in the middle")
            << "CREATE TABLE t (x, y); INSERT INTO t VALUES ('a', 1), ('b', zeroblob(" + large + ")), ('c', 3);"
            << "a b* c";
        // The NULL key sorts first and shows as a bare "*". In the last record, the printf format
        // repeats 'y' as often as the given precision says, so both ends of the walk are over the
        // limit, one as a blob and one as a text.
        QTest::newRow("nullable text key, first and last")
            << "CREATE TABLE t (x TEXT PRIMARY KEY, y); INSERT INTO t VALUES ('b', 2), (NULL, zeroblob(" + large
                   + ")), ('c', printf('%.*c', " + large + ", 'y'));"
            << "* b c*";
        // The column y is computed at each read and takes no room in the file, so a tiny file
        // yields 200000000 bytes per record. Only x can be inserted.
        QTest::newRow("hostile schema, every record")
            << "CREATE TABLE t (x, y AS (zeroblob(200000000))); INSERT INTO t (x) VALUES ('a'), ('b');" << "a* b*";
    }

    void valuesOverTheLimitAreReadAround()
    {
        QFETCH(QString, schema);
        QFETCH(QString, walk);
        TableFixture fixture;
        TableFixture::exec(fixture.path("t.db"), schema);
        TableFile table(fixture.root().toStdString(), "t.db");
        // '!' where a value read around is not null.
        auto shown = [](const Record &record) {
            // tooLarge lists the indexes of the fields that were read around. In these tables only
            // y, index 1, can be among them.
            const bool around = record.tooLarge == std::vector<int>{1};
            return text(record.values[0]) + (around ? "*" : "")
                   + (around && record.values[1].type != Value::Type::Null ? "!" : "");
        };
        QStringList forward, backward, numbered;
        // The bound of five ends a walk that would return to a record it has already passed; the
        // tables hold two or three records.
        for (auto record = table.first(); record && forward.size() < 5; record = table.next(*record))
            forward << shown(*record);
        for (auto record = table.last(); record && backward.size() < 5; record = table.prior(*record))
            backward.prepend(shown(*record));
        for (int recNo = 1; recNo <= table.count(); ++recNo)
            numbered << shown(*table.seek(recNo));
        QCOMPARE(forward.join(' '), walk);
        QCOMPARE(backward.join(' '), walk);
        QCOMPARE(numbered.join(' '), walk);

        const Record first = *table.first();
        std::vector<Value> changed = first.values;
        // Only x is changed, but the update must still be refused where y was over the limit,
        // because y is known to the caller only as null.
        changed[0] = Value::fromText("neu");
        // In the first row the record 'a' has no oversized value, so there the refusal is not
        // tried and only the removal is.
        if (!first.tooLarge.empty())
            QCOMPARE(errorCode([&] { table.update(first, changed); }), int(FieldValueCode));
        table.remove(first);
        // The expected walk has one blank fewer than it has records, which is the count after one
        // removal.
        QCOMPARE(table.count(), qsizetype(walk.count(' ')));
    }

    // One file under two spellings (a symlinked directory) is one attachment: a post through one
    // spelling goes through behind a half-read query on the other.
    void oneFileUnderTwoSpellings()
    {
        TableFixture fixture;
        fixture.makePersons(QStringLiteral("echt"));
        QVERIFY(QFile::link(fixture.path("echt"), fixture.path("verweis")));
        Session &session = Session::instance();
        const std::string real = session.attach(fixture.path("echt/namen.db").toStdString());
        const std::string linked = session.attach(fixture.path("verweis/namen.db").toStdString());
        // attach() returns the name under which the file is attached. Equal names mean that both
        // spellings were resolved to the same file.
        QCOMPARE(linked, real);
        // Each attach() needs a release() of its own, also when both gave the same name.
        session.release(real);
        session.release(linked);

        auto query = QueryResult::run(fixture.path("verweis").toStdString(), "SELECT * FROM namen.db", {});
        QVERIFY(query->first());
        // The query has to be still reading here, or the update below would not meet an open read.
        QVERIFY(query->reading());
        // Opens the file by its real directory while the query runs through the link. With two
        // separate attachments, the query's read lock would stand in the way of the write.
        TableFile table(fixture.path("echt").toStdString(), "namen.db");
        Record anna = *table.first();
        std::vector<Value> values = anna.values;
        values[1] = Value::fromText("Anja");
        table.update(anna, values);
        QCOMPARE(TableFixture::read(fixture.path("echt/namen.db"), "SELECT Vorname FROM namen WHERE Nr = 1"),
                 QStringLiteral("Anja"));
    }

    // A file replaced on disk while open: the open table says so, naming the file; whatever opens
    // it afterwards reads the new file.
    void replacedFileIsNoticed()
    {
        TableFixture fixture;
        const QString file = fixture.makePersons(QStringLiteral("d"));
        TableFile table(fixture.path("d").toStdString(), "namen.db");
        const Record anna = *table.first();
        const QString fresh = fixture.path("d/neu.tmp");
        // The new file has a table of the same name and also a record with the number 1, so
        // neither the name nor the key gives the replacement away.
        TableFixture::exec(fresh, "CREATE TABLE namen (Nr INTEGER PRIMARY KEY, Vorname VARCHAR(20), Famname VARCHAR(25),"
                                  " \"Alter\" SMALLINT, Eigenschaften TEXT); INSERT INTO namen VALUES (1, 'Neu', 'Datei', 1, NULL);");
        // rename() swaps the file under the name in one step. A connection that is already open
        // goes on with the old file, which no longer has that name.
        QVERIFY(::rename(fresh.toLocal8Bit().constData(), file.toLocal8Bit().constData()) == 0);

        QVERIFY(table.stale());
        std::vector<std::string> named;
        try {
            table.next(anna);
        } catch (const EngineError &error) {
            QCOMPARE(error.code(), int(FileReplacedCode));
            QVERIFY(error.is<problem::FileReplaced>());
            named = argumentsOf(error.problem());
        }
        QCOMPARE(named, std::vector<std::string>{file.toStdString()});
        std::vector<Value> values = anna.values;
        values[1] = Value::fromText("Anja");
        // A write must be refused as well: it would go into the old file, where nobody opening the
        // path would find it.
        QCOMPARE(errorCode([&] { table.update(anna, values); }), int(FileReplacedCode));

        // The stale table is still open here, so opening the same path must not join its
        // attachment. The query below is held to the same rule.
        TableFile reopened(fixture.path("d").toStdString(), "namen.db");
        QCOMPARE(text(reopened.first()->values[1]), QStringLiteral("Neu"));
        auto query = QueryResult::run(fixture.path("d").toStdString(), "SELECT Vorname FROM namen.db", {});
        QCOMPARE(text(query->first()->values[0]), QStringLiteral("Neu"));
    }

    // A table file in UTF-16 cannot share the session with the others; the box says why.
    void utf16FileIsRefusedWithItsReason()
    {
        TableFixture fixture;
        TableFixture::exec(fixture.path("u.db"), "PRAGMA encoding = 'UTF-16le'; CREATE TABLE u (x TEXT);"
                                                 "INSERT INTO u VALUES ('zwei');");
        // The problem is copied out of the error, because the pointer from is() is of use only as
        // long as the caught error exists.
        std::optional<problem::Utf16File> refused;
        try {
            TableFile table(fixture.root().toStdString(), "u.db");
        } catch (const EngineError &error) {
            if (const auto *utf16 = error.is<problem::Utf16File>())
                refused = *utf16;
        }
        QVERIFY(refused);
        QCOMPARE(refused->path, fixture.path("u.db").toStdString());
    }

    // The engine's own codes never read as one of SQLite's primary codes.
    void ownCodesApartFromSqlite()
    {
        // SQLite keeps the primary code in the low byte of an extended one. Callers can mask any
        // code with 0xFF, and the engine's own codes then give 0 and match no SQLite error.
        for (int code : {int(RecordChangedCode), int(RecordDeletedCode), int(NoTableCode), int(FileMissingCode),
                         int(FieldValueCode), int(RecordNotInsertedCode), int(FileReplacedCode), int(DatabaseMapCode),
                         int(ServerCode), int(ServerConnectionCode), int(RecordIgnoredCode)})
            QCOMPARE(code & 0xFF, SQLITE_OK);
    }

    void whichTable_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("table"); // "" for an engine error
        // The table named like daten.db is taken although it is the second one and differs in
        // case.
        QTest::newRow("table-1 named like the file") << "CREATE TABLE a(x); CREATE TABLE Daten(y);" << "Daten";
        QTest::newRow("table-2 the only table") << "CREATE TABLE sonstwas(x);" << "sonstwas";
        QTest::newRow("table-3 several, none named") << "CREATE TABLE a(x); CREATE TABLE b(y);" << "";
        // A view is not a table, so a file with nothing but a view has none to open.
        QTest::newRow("table-4 none") << "CREATE VIEW v AS SELECT 1;" << "";
    }

    void whichTable()
    {
        QFETCH(QString, schema);
        QFETCH(QString, table);
        TableFixture fixture;
        TableFixture::exec(fixture.path("daten.db"), schema);
        if (table.isEmpty()) {
            QCOMPARE(errorCode([&] { TableFile("c:\\", "daten.db"); }), int(NoTableCode));
        } else {
            TableFile file("c:\\", "daten.db");
            QCOMPARE(QString::fromStdString(file.tableName()), table);
        }
    }

    void openFailures_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("content"); // written as the file where it exists
        QTest::addColumn<int>("code");
        QTest::newRow("fail-1 no file") << false << QByteArray() << int(FileMissingCode);
        QTest::newRow("fail-2 not a database") << true << QByteArray(4096, 'x') << int(SQLITE_NOTADB);
        // SQLite takes an empty file for an empty database: one without a table.
        QTest::newRow("fail-3 empty file") << true << QByteArray() << int(NoTableCode);
    }

    void openFailures()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, content);
        QFETCH(int, code);
        TableFixture fixture;
        if (exists) {
            QFile file(fixture.path("kaputt.db"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QCOMPARE(errorCode([] { TableFile("c:\\", "kaputt.db"); }), code);
        // The file is missing here because its directory is; that gives the same code as a missing
        // file.
        QCOMPARE(errorCode([] { TableFile("c:\\fehlt", "kaputt.db"); }), int(FileMissingCode));
    }

    void updateChecksTheRecordWasNotChanged()
    {
        TableFixture fixture;
        const QString file = fixture.makePersons();
        TableFile mine("c:\\quenbrix\\kelmor\\database", "namen.db");
        TableFile other("c:\\quenbrix\\kelmor\\database", "NAMEN.DB");
        const Record anna = *mine.first();
        // Both objects read the record before either writes, so the second holds values that the
        // first one's update makes outdated.
        const Record annaSeenByOther = *other.first();

        std::vector<Value> values = anna.values;
        values[3] = Value::fromInteger(35);
        const Record updated = mine.update(anna, values);
        QCOMPARE(text(updated.values[3]), QStringLiteral("35"));

        std::vector<Value> stale = annaSeenByOther.values;
        // The other object changes the first name while the earlier write changed the age. That is
        // still a conflict, since the whole record is compared and not only the fields being
        // written.
        stale[1] = Value::fromText("Anne");
        QCOMPARE(errorCode([&] { other.update(annaSeenByOther, stale); }), int(RecordChangedCode));
        // "Anna 35" shows that the first write is kept and nothing of the refused one arrived.
        QCOMPARE(TableFixture::read(file, "SELECT Vorname || ' ' || \"Alter\" FROM namen WHERE Nr = 1"),
                 QStringLiteral("Anna 35"));
        QCOMPARE(errorCode([&] { other.remove(annaSeenByOther); }), int(RecordChangedCode));

        // A change by another program, and a case-only change, are seen too.
        TableFixture::exec(file, "UPDATE namen SET Famname = 'BECKER' WHERE Nr = 1");
        QCOMPARE(errorCode([&] { mine.update(updated, stale); }), int(RecordChangedCode));
        // A record that is gone gets a code of its own, apart from one that is there with other
        // values.
        TableFixture::exec(file, "DELETE FROM namen WHERE Nr = 1");
        QCOMPARE(errorCode([&] { mine.remove(updated); }), int(RecordDeletedCode));
        QCOMPARE(TableFixture::read(file, "SELECT count(*) FROM namen"), QStringLiteral("2"));
    }

    // SQLite hands a deleted row's rowid to the next insert: the check compares the values too.
    void reusedRowidIsNotTheSameRecord()
    {
        TableFixture fixture;
        const QString file = fixture.path("r.db");
        // The table has no key of its own, so its records are known by their rowid, which SQLite
        // picks as the largest one plus one. After 'zwei' with rowid 2 is deleted, 'drei' gets 2
        // again.
        TableFixture::exec(file, "CREATE TABLE r (name TEXT); INSERT INTO r VALUES ('eins'), ('zwei');");
        TableFile table(fixture.root().toStdString(), "r.db");
        const Record zwei = *table.last();
        TableFixture::exec(file, "DELETE FROM r WHERE name = 'zwei'; INSERT INTO r VALUES ('drei');");
        // Confirms the premise first: the new record really has the rowid at the end of the old
        // record's key. Otherwise the refusal below would prove nothing.
        QCOMPARE(TableFixture::read(file, "SELECT rowid FROM r WHERE name = 'drei'"), text(zwei.key.back()));
        std::vector<Value> values = {Value::fromText("vier")};
        QCOMPARE(errorCode([&] { table.update(zwei, values); }), int(RecordChangedCode));
        QCOMPARE(TableFixture::read(file, "SELECT group_concat(name) FROM r"), QStringLiteral("eins,drei"));
    }

    void insertTakesDefaultsAndReturnsTheRecord()
    {
        TableFixture fixture;
        fixture.makePersons();
        TableFile table("c:\\quenbrix\\kelmor\\database", "namen.db");
        std::vector<Value> values(5);
        values[2] = Value::fromText("Zander");
        // Only the third field is marked as assigned. The other values are left to the table,
        // which numbers the new record 4 after the three that exist.
        const Record inserted = table.insert(values, {false, false, true, false, false});
        QCOMPARE(text(inserted.values[0]), QStringLiteral("4"));
        QCOMPARE(text(inserted.values[2]), QStringLiteral("Zander"));
        QCOMPARE(text(table.last()->values[2]), QStringLiteral("Zander"));
        QCOMPARE(table.count(), 4);
    }

    // A value that its field's kind or size does not allow is refused before anything is written.
    void writesCheckKindAndSize_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("value"); // a number where it reads as one, else a text
        // Field 1 has the size 20, so 21 characters are one too many.
        QTest::newRow("text longer than its size") << 1 << QString(21, QLatin1Char('x'));
        // Field 3 is a SMALLINT, whose 16 bits end at 32767.
        QTest::newRow("number beyond a small integer") << 3 << "40000";
        QTest::newRow("text for a number") << 3 << "alt";
    }

    void writesCheckKindAndSize()
    {
        QFETCH(int, field);
        QFETCH(QString, value);
        TableFixture fixture;
        const QString file = fixture.makePersons();
        TableFile table("c:\\quenbrix\\kelmor\\database", "namen.db");
        const Record anna = *table.first();
        std::vector<Value> values = anna.values;
        bool number = false;
        // toLongLong() clears the flag for text such as "alt", and the value then stays a text.
        const qint64 integer = value.toLongLong(&number);
        values[std::size_t(field)] = number ? Value::fromInteger(integer) : Value::fromText(value.toStdString());
        QCOMPARE(errorCode([&] { table.update(anna, values); }), int(FieldValueCode));
        // SQLite itself enforces neither declared sizes nor integer ranges, so the stored record
        // shows that the engine stopped the write.
        QCOMPARE(TableFixture::read(file, "SELECT Vorname || ' ' || \"Alter\" FROM namen WHERE Nr = 1"),
                 QStringLiteral("Anna 34"));
    }

    // A file this process may not write is read, and offers no change. Root writes whatever the
    // permissions say: for root, the file lies on a file system mounted read-only.
    void readOnlyFile()
    {
        TableFixture fixture;
        // The disk goes over the directory before the persons are made, so the file lies on it and
        // turns read-only together with it.
        SmallDisk disk(fixture.path("quenbrix/kelmor/database"), "size=1m");
        const QString file = fixture.makePersons();
        if (::geteuid() == 0) {
            // As root, only a read-only file system keeps a file from being written.
            QVERIFY2(disk.mounted() && disk.makeReadOnly(), "root may mount a read-only file system");
        } else {
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        }
        TableFile table("c:\\quenbrix\\kelmor\\database", "namen.db");
        QVERIFY(!table.canModify());
        QCOMPARE(table.count(), 3);
    }

    void lockedFileGivesAnErrorNotAHang()
    {
        TableFixture fixture;
        const QString file = fixture.makePersons();
        TableFile table("c:\\quenbrix\\kelmor\\database", "namen.db");
        const Record anna = *table.first();
        sqlite3 *other = nullptr;
        // A separate connection with an exclusive transaction stands in for another program in the
        // middle of a write.
        sqlite3_open(file.toUtf8().constData(), &other);
        sqlite3_exec(other, "BEGIN EXCLUSIVE; UPDATE namen SET Vorname = 'X' WHERE Nr = 2;", nullptr, nullptr, nullptr);
        std::vector<Value> values = anna.values;
        values[1] = Value::fromText("Anja");
        // The mask reduces an extended busy code to its primary one. The call has to return with
        // the error while the lock is still held.
        QCOMPARE(errorCode([&] { table.update(anna, values); }) & 0xFF, SQLITE_BUSY);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        // The rollback left Anna's record as it was read, so the same update now passes its check:
        // the failed attempt must not have left the table or its session unusable.
        QCOMPARE(text(table.update(anna, values).values[1]), QStringLiteral("Anja"));
    }
};

QTEST_GUILESS_MAIN(tst_TableFile)
#include "tst_tablefile.moc"
