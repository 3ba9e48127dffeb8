// The data components: tables and queries over table files, their states, fields, checks,
// conflicts between table objects and programs, and the errors of the query's open.
#include "DataSetChecks.h"
#include "DBErrors.h"
#include "files/QueryResult.h"
#include "files/Session.h"
#include "TableFixture.h"
#include "TDataSource.h"
#include "TQuery.h"
#include "TTable.h"
#include "Waits.h"

#include <QTest>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The directory as a user names it, with a drive letter. The messages in openFailures_data show
// where it leads: to quenbrix/kelmor/database below the fixture's root. Tests therefore hand this
// form to the components and look at the result through the native path in m_personsFile.
const QString PersonsDir = QStringLiteral("c:\\quenbrix\\kelmor\\database");

// Records what a data set tells its record source.
class RecordingLink : public TDataLink
{
public:
    // Notices in the order they came. A test clears the list before a step, so that the comparison
    // after it covers that step alone and a wrong order fails as much as a missing notice.
    QStringList events;

protected:
    void ActiveChanged() override { events << QStringLiteral("active"); }
    void DataSetChanged() override { events << QStringLiteral("data"); }
    // The field may be null, as the check allows for; such a notice is kept as a bare "field:"
    // with no name after it.
    void RecordChanged(TField *field) override { events << QStringLiteral("field:") + (field ? field->FieldName() : ""); }
    void StateChanged() override { events << QStringLiteral("state"); }
};

// Hands out the table already open on its first record, owned by the caller. An error of Open
// leaves this function as an exception, so tests that expect the open to fail, or that need a
// property set before it, build their TTable themselves.
std::unique_ptr<TTable> persons(const QString &tableName = QStringLiteral("namen.db"))
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(PersonsDir);
    table->SetTableName(tableName);
    // Opening comes last: an open data set refuses a change of its TableName, as readOnlyProperty
    // shows.
    table->Open();
    return table;
}


// The persons table bound to a control on a window that the person sees: it follows its file.
struct ShownPersons
{
    // The order of these three members matters. They are made from top to bottom, so the table is
    // open before anything is bound to it, and destroyed from bottom to top, so the link goes
    // before its source and the source before the table it points to.
    std::unique_ptr<TTable> table = persons();
    TDataSource source;
    SeenLink seen;

    ShownPersons()
    {
        // The source gets its data set first and the link joins afterwards, when the table is
        // already open; the link then counts as a viewer of a table with a current record.
        source.SetDataSet(table.get());
        seen.SetDataSource(&source);
    }
};

// Another program's write to the persons file, without waiting for locks.
int writeByAnotherProgram(const QString &file)
{
    // Gives back SQLite's result code instead of failing the test, because both outcomes are
    // wanted: resultIsReadPromptlyAndLetsGo expects SQLITE_BUSY while a result is being read and
    // SQLITE_OK once it has been read to its end.
    return TableFixture::tryExec(file, QStringLiteral("UPDATE namen SET Eigenschaften = 'fremd' WHERE Nr = 3"));
}


// Hands out the query unopened, so that a test can bind parameters, expect the open to fail or
// call ExecSQL instead. The default directory is the one in which init makes WOERTER.DB;
// statements on the persons file pass PersonsDir or name the file by a path.
std::unique_ptr<TQuery> query(const QString &sql, const QString &directory = QStringLiteral("c:\\quenbrix\\kelmor\\tarvelon"))
{
    auto result = std::make_unique<TQuery>();
    result->SetDatabaseName(directory);
    // SetSQL takes the statement as a list of lines, so a text with line breaks is cut there. "
    // \n-- nichts" becomes two lines, a blank one and a comment.
    result->SetSQL(sql.split(QLatin1Char('\n')));
    return result;
}

} // namespace

class tst_DataSet : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // what an earlier one wrote. The _data functions run before it, when there is no fixture yet;
    // that is why they write ROOT or %ROOT% where a message holds the fixture's directory.
    void init()
    {
        m_fixture = std::make_unique<TableFixture>();
        m_personsFile = m_fixture->makePersons();
        // The file's name is in capitals while most statements write woerter.db. Where the file
        // system tells case apart, such a statement reaches the file only if the name is looked up
        // without regard to case.
        const QString words = QDir(m_fixture->dir(QStringLiteral("quenbrix/kelmor/tarvelon"))).filePath("WOERTER.DB");
        // Wort is a text key, so records are ordered by it rather than by a number, and SQLite
        // keeps an automatic index for it. The numbers 1 to 3 match those of the persons, which
        // lets the joins below pair Baum with Anna, Haus with Bernd and Zeit with Clara.
        TableFixture::exec(words, "CREATE TABLE woerter (Wort VARCHAR(30) PRIMARY KEY NOT NULL, Nr INTEGER);"
                                  "INSERT INTO woerter VALUES ('Baum', 1), ('Haus', 2), ('Zeit', 3);");
    }

    // Runs after a failed test as well. The order counts: first the engine is allowed to start
    // again, then its thread comes to rest, then the session is shut down if idle, and the
    // directory with the files goes last, when the session has had its chance to let go of them.
    void cleanup()
    {
        // Takes back what engineThatCannotStart sets, even if that test ended early; otherwise
        // each later open would fail with its message.
        engine::Session::setStartFailure(false);
        // The engine's objects are looked at where the engine's thread has nothing left to do.
        AwaitEngineAtRest();
        engine::Session::shutdownIfIdle();
        m_fixture.reset();
    }

    // Pins what an open without any further step gives: browse state, the first record current,
    // Bof true and Eof false. The persons are Anna, 34, then Bernd and Clara, with the numbers 1
    // to 3; most later tests count on these values.
    void openBrowseAndFields()
    {
        auto table = persons();
        QCOMPARE(table->State(), dsBrowse);
        QVERIFY(table->Bof());
        QVERIFY(!table->Eof());
        QVERIFY(table->CanModify());
        QCOMPARE(table->FieldCount(), 5);
        // The field is looked up without regard to case, yet gives its name as the table spells
        // it: "alter" finds "Alter".
        TField *age = table->FieldByName(QStringLiteral("alter"));
        QCOMPARE(age->FieldName(), QStringLiteral("Alter"));
        QCOMPARE(age->DataType(), ftSmallint);
        QCOMPARE(table->FieldByName("Vorname")->DataType(), ftString);
        QCOMPARE(table->FieldByName("Vorname")->Size(), 20);
        QCOMPARE(table->FieldByName("Eigenschaften")->DataType(), ftMemo);
        QCOMPARE(table->FieldByName("Vorname")->AsString(), QStringLiteral("Anna"));
        QCOMPARE(age->AsInteger(), 34);
        QCOMPARE(table->RecordCount(), 3);
        QCOMPARE(table->RecNo(), 1);
        // An unknown name is an error with a text, not a null pointer, so the chained calls in
        // these tests need no check of their own.
        QCOMPARE(failure([&] { table->FieldByName("Beruf"); }), QStringLiteral("Feld 'Beruf' nicht gefunden"));
    }

    // Bof and Eof tell that a move ran into an end, not just where the record stands. The test
    // goes from Anna to Bernd, to the last record and back, and then tries moves that are longer
    // than the way left.
    void navigation()
    {
        auto table = persons();
        table->Next();
        QVERIFY(!table->Bof());
        QCOMPARE(table->RecNo(), 2);
        table->Last();
        QVERIFY(table->Eof());
        QCOMPARE(table->FieldByName("Vorname")->AsString(), QStringLiteral("Clara"));
        QCOMPARE(table->RecNo(), 3);
        table->Prior();
        QVERIFY(!table->Eof());
        QCOMPARE(table->FieldByName("Vorname")->AsString(), QStringLiteral("Bernd"));
        // MoveBy returns the steps it could take, with their sign. From record 2, five steps back
        // end after one, so the result is -1 and Bof is set; the two steps forward from record 1
        // are taken in full and return 2.
        QCOMPARE(table->MoveBy(-5), -1);
        QVERIFY(table->Bof());
        QCOMPARE(table->MoveBy(2), 2);
        QCOMPARE(table->FieldByName("Vorname")->AsString(), QStringLiteral("Clara"));
        // A step past the last record sets Eof but leaves that record current, so its fields can
        // still be read. Loops that walk until Eof, as in walkingAResultForward, rely on this flag
        // and not on a record that has gone.
        table->Next();
        QVERIFY(table->Eof());
        QCOMPARE(table->FieldByName("Vorname")->AsString(), QStringLiteral("Clara"));
    }

    // Takes one table through each change in turn. After a post the file itself is read through
    // the fixture, past the data set, because a value seen in the table alone would not show that
    // it was written.
    void editPostCancelInsertDelete()
    {
        auto table = persons();
        table->Edit();
        QCOMPARE(table->State(), dsEdit);
        table->FieldByName("Vorname")->SetAsString(QStringLiteral("Anne"));
        QVERIFY(table->Modified());
        // Cancel throws away the edited copy and shows the record as it was, so Anne turns back
        // into Anna without the file having been touched.
        table->Cancel();
        QCOMPARE(table->FieldByName("Vorname")->AsString(), QStringLiteral("Anna"));

        table->Edit();
        table->FieldByName("Alter")->SetAsString(QStringLiteral("35"));
        table->Post();
        QCOMPARE(table->State(), dsBrowse);
        // Alter is a keyword in SQL and must stand in double quotes whenever a statement names the
        // column; the field lookup by name needs none.
        QCOMPARE(TableFixture::read(m_personsFile, "SELECT \"Alter\" FROM namen WHERE Nr = 1"), QStringLiteral("35"));

        table->Insert();
        QCOMPARE(table->State(), dsInsert);
        QVERIFY(table->FieldByName("Vorname")->IsNull());
        table->FieldByName("Vorname")->SetAsString(QStringLiteral("Dora"));
        table->FieldByName("Famname")->SetAsString(QStringLiteral("Zeller"));
        table->Post();
        // Nr was never assigned. The file gives the next number, 4 after 1 to 3, and the post
        // brings it back into the current record, which stays the inserted one.
        QCOMPARE(table->FieldByName("Nr")->AsInteger(), 4);
        QCOMPARE(table->RecordCount(), 4);

        table->First();
        table->Next();
        // Deletes Bernd, the second of four. The record after the deleted one becomes current,
        // here Clara, which leaves Anna, Clara and Dora.
        table->Delete();
        QCOMPARE(table->FieldByName("Vorname")->AsString(), QStringLiteral("Clara"));
        QCOMPARE(column(*table, "Vorname"), (QStringList{"Anna", "Clara", "Dora"}));
        table->Last();
        // Dora is the last record, so none follows to move to. The one before her becomes current
        // and Eof is set.
        table->Delete();
        QVERIFY(table->Eof());
        QCOMPARE(table->FieldByName("Vorname")->AsString(), QStringLiteral("Clara"));
    }

    // What a grid's scroll bar does: exact on dense rowids, gaps made by others and key order.
    void jumpToRecordNumbers()
    {
        // Adds the numbers 4 to 100 to the three that exist. As long as there is no gap, record
        // number and Nr are the same, so record 50 is Nr 50.
        TableFixture::exec(m_personsFile, "WITH RECURSIVE n(i) AS (SELECT 4 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                                          "INSERT INTO namen SELECT i, 'V' || i, 'F', 1, NULL FROM n");
        auto table = persons();
        table->SetRecNo(50);
        QCOMPARE(table->FieldByName("Nr")->AsInteger(), 50);
        QCOMPARE(table->RecNo(), 50);
        // A gap made behind the table's back. Without Nr 10 the numbers up to 50 make only 49
        // records, so record 50 is now Nr 51; taking the record number for the key would land on
        // 50.
        TableFixture::exec(m_personsFile, "DELETE FROM namen WHERE Nr = 10");
        table->SetRecNo(50);
        QCOMPARE(table->FieldByName("Nr")->AsInteger(), 51);
        // The table itself deletes the current record, Nr 51. Before Nr 52 there are now 9 records
        // up to Nr 9 and 40 from 11 to 50, 49 in all, so record 50 is Nr 52.
        table->Delete();
        table->SetRecNo(50);
        QCOMPARE(table->FieldByName("Nr")->AsInteger(), 52);
        // A number past the end does not move the table and raises nothing: it stays on Nr 52. The
        // count is 100 less the two deleted records, 98.
        table->SetRecNo(1000);
        QCOMPARE(table->FieldByName("Nr")->AsInteger(), 52);
        QCOMPARE(table->RecordCount(), 98);

        TTable words;
        words.SetDatabaseName(QStringLiteral("c:\\quenbrix\\kelmor\\tarvelon"));
        // The name stands here without its extension and in lower case, and still opens
        // WOERTER.DB. In this table the record number follows the order of the text key, so the
        // second record is Haus.
        words.SetTableName(QStringLiteral("woerter"));
        words.Open();
        words.SetRecNo(2);
        QCOMPARE(words.FieldByName("Wort")->AsString(), QStringLiteral("Haus"));
    }

    // Moving on while a record is edited posts it; an unchanged one is dropped; closing drops.
    void movingPostsAndClosingDrops()
    {
        auto table = persons();
        table->Edit();
        table->FieldByName("Vorname")->SetAsString(QStringLiteral("Anja"));
        // The step itself writes the change: Anja is in the file although Post was never called.
        // Code that moves a table being edited must therefore expect the errors of a post.
        table->Next();
        QCOMPARE(TableFixture::read(m_personsFile, "SELECT Vorname FROM namen WHERE Nr = 1"), QStringLiteral("Anja"));
        table->Edit();
        table->FieldByName("Vorname")->SetAsString(QStringLiteral("Bert"));
        // Closing is the opposite of moving: the pending Bert is lost and record 2 keeps Bernd in
        // the file. Whoever wants the change must post before closing.
        table->Close();
        QCOMPARE(TableFixture::read(m_personsFile, "SELECT Vorname FROM namen WHERE Nr = 2"), QStringLiteral("Bernd"));
    }

    // An empty table stands at both ends at once and has no record number, which RecNo reports as
    // -1. Deleting is refused with a text, while editing turns into inserting.
    void emptyTable()
    {
        // The rows go before the table is opened, so the open itself has to cope with finding no
        // first record.
        TableFixture::exec(m_personsFile, "DELETE FROM namen");
        auto table = persons();
        QVERIFY(table->IsEmpty());
        QVERIFY(table->Bof() && table->Eof());
        QCOMPARE(table->RecNo(), -1);
        QCOMPARE(failure([&] { table->Delete(); }),
                 QStringLiteral("Diese Operation ist bei einer leeren Datenmenge nicht möglich"));
        // There is no record to edit, so Edit starts a new one and the state is dsInsert. While
        // that one is pending the table no longer counts as empty; Cancel drops it and the table
        // is empty again.
        table->Edit();
        QCOMPARE(table->State(), dsInsert);
        QVERIFY(!table->IsEmpty());
        table->Cancel();
        QVERIFY(table->IsEmpty());
    }

    // An empty message means that the value must be taken. The limits come from the columns: Alter
    // is a small integer, Vorname holds 20 characters and Famname must not be empty.
    void fieldChecks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("message");
        QTest::newRow("check-1 not a number") << "Alter" << "alt" << "'alt' ist kein gültiger Integerwert für das Feld 'Alter'";
        // 40000 is a proper integer, but a small integer ends at 32767, so the text differs from
        // that of check-1 and names the range.
        QTest::newRow("check-2 out of range") << "Alter" << "40000"
                                              << "40000 ist kein gültiger Wert für das Feld 'Alter'. Der erlaubte Bereich ist -32768 bis 32767";
        QTest::newRow("check-3 too long") << "Vorname" << QString(21, QLatin1Char('x'))
                                          << "Der Text ist zu lang für das Feld 'Vorname' (höchstens 20 Zeichen)";
        // The letter ä takes two bytes in UTF-8, so this value has 20 characters in 40 bytes. It
        // is accepted because the length is counted in characters; a check on bytes would refuse
        // it.
        QTest::newRow("check-4 fits exactly") << "Vorname" << QString(20, QChar(0x00E4)) << "";
        // Clearing a number field gives NULL and not an error about an invalid number, although
        // the text "" is no number either.
        QTest::newRow("check-5 empty number is NULL") << "Alter" << "" << "";
        QTest::newRow("check-6 required") << "Famname" << "" << "Feld 'Famname' muss einen Wert haben";
    }

    void fieldChecks()
    {
        QFETCH(QString, field);
        QFETCH(QString, input);
        QFETCH(QString, message);
        auto table = persons();
        table->Edit();
        // Assignment and post are tried together, so the row does not say at which of the two the
        // value is refused, just that it is refused with this text.
        QCOMPARE(failure([&] {
                     table->FieldByName(field)->SetAsString(input);
                     table->Post();
                 }),
                 message);
        // After a refusal the table stays in edit state, so the person can correct the input, and
        // the file still holds the old record, read here as one text: Anna, Becker and 34 give
        // AnnaBecker34.
        if (!message.isEmpty()) {
            QCOMPARE(table->State(), dsEdit);
            QCOMPARE(TableFixture::read(m_personsFile, "SELECT Vorname || Famname || \"Alter\" FROM namen WHERE Nr = 1"),
                     QStringLiteral("AnnaBecker34"));
        }
    }

    // In browse state a field cannot be assigned: Edit or Insert has to come first. The assignment
    // does not switch the table to editing by itself.
    void assignmentOutsideEditing()
    {
        auto table = persons();
        QCOMPARE(failure([&] { table->FieldByName("Vorname")->SetAsString("X"); }),
                 QStringLiteral("Die Datenmenge ist nicht im Bearbeitungs- oder Einfügemodus"));
    }

    // Two table objects on one file (named in different case): each has its own record; a post
    // in one is seen by the other after a refresh; a stale post is refused and overwrites nothing.
    void twoTablesOnOneFile()
    {
        auto editor = persons(QStringLiteral("namen.db"));
        auto grid = persons(QStringLiteral("NAMEN.DB"));
        // The second table is moved to Clara before the first one posts. That her record is still
        // shown afterwards proves that the two keep separate positions on the same file.
        grid->Last();
        editor->Edit();
        editor->FieldByName("Vorname")->SetAsString("Anja");
        editor->Post();
        QCOMPARE(grid->FieldByName("Vorname")->AsString(), QStringLiteral("Clara"));
        grid->First();
        // The post does not push itself into the other table, which is bound to no window here;
        // Refresh fetches the record again, and then Anja appears.
        grid->Refresh();
        QCOMPARE(grid->FieldByName("Vorname")->AsString(), QStringLiteral("Anja"));

        // Opened now, so its copy of record 1 is Anja Becker. The next post by the editor makes it
        // Anja Berger in the file, and from then on this copy is out of date.
        auto stale = persons();
        editor->Edit();
        editor->FieldByName("Famname")->SetAsString("Berger");
        editor->Post();
        stale->Edit();
        // The two changes touch different fields, Famname there and Vorname here, and the post is
        // refused all the same: the record is compared with what was read, not just the field
        // being written.
        stale->FieldByName("Vorname")->SetAsString("Ann");
        const QString message = failure([&] { stale->Post(); });
        QVERIFY2(message.startsWith(QStringLiteral("engine: Der Datensatz wurde inzwischen")), qPrintable(message));
        // The refused input remains in the table, still being edited, so it can be cancelled or
        // looked at. The file keeps the editor's Anja Berger with nothing of Ann in it.
        QCOMPARE(stale->State(), dsEdit);
        QCOMPARE(TableFixture::read(m_personsFile, "SELECT Vorname || ' ' || Famname FROM namen WHERE Nr = 1"),
                 QStringLiteral("Anja Berger"));
    }

    // The record under the table goes away twice: first while it is only shown, which Refresh
    // settles by moving on, and then between Edit and Post, where moving on would lose input and
    // an error is raised instead.
    void refreshAfterAnotherProgramDeleted()
    {
        auto table = persons();
        table->Next();
        // Both changes come from outside. The current record, Nr 2, is gone at the refresh, so the
        // one after it takes its place, and it shows the new name Carla rather than a copy read
        // earlier.
        TableFixture::exec(m_personsFile, "UPDATE namen SET Vorname = 'Carla' WHERE Nr = 3; DELETE FROM namen WHERE Nr = 2");
        table->Refresh();
        QCOMPARE(table->FieldByName("Vorname")->AsString(), QStringLiteral("Carla"));
        QCOMPARE(failure([&] {
                     table->Edit();
                     table->FieldByName("Vorname")->SetAsString("Cora");
                     // Deletes the record after Edit has begun, so the post finds nothing to write
                     // to. The text says deleted, unlike the one for a changed record in
                     // twoTablesOnOneFile.
                     TableFixture::exec(m_personsFile, "DELETE FROM namen WHERE Nr = 3");
                     table->Post();
                 }),
                 QStringLiteral("engine: Der Datensatz wurde inzwischen von einem anderen Programm oder Benutzer gelöscht"));
    }

    // Pins the exact sequence of notices, because controls bound to a source depend on it. The
    // table is bound while still closed, so that the open is seen too.
    void notifications()
    {
        auto table = std::make_unique<TTable>();
        table->SetDatabaseName(PersonsDir);
        table->SetTableName("namen");
        TDataSource source;
        source.SetDataSet(table.get());
        RecordingLink link;
        link.SetDataSource(&source);
        // Binding may have sent notices of its own; they are dropped here so that the list begins
        // with Open.
        link.events.clear();
        table->Open();
        QCOMPARE(link.events, (QStringList{"active", "data"}));
        link.events.clear();
        table->Next();
        table->Edit();
        table->FieldByName("Alter")->SetAsInteger(52);
        table->FieldByName("Alter")->SetAsInteger(53);
        // Next gives "data", Edit gives "state" and the two assignments give a field notice each.
        // One more "state" stands between those two and comes with the assignments, since Edit was
        // called once; a third assignment is not covered.
        QCOMPARE(link.events, (QStringList{"data", "state", "field:Alter", "state", "field:Alter"}));
        link.events.clear();
        table->Post();
        // The state is told before the data, so a control hears that editing is over before it
        // reads the record again.
        QCOMPARE(link.events, (QStringList{"state", "data"}));
        link.events.clear();
        table->Close();
        // A close sends the same two notices as an open. What tells them apart is Active, which
        // the link must ask, as the next line does.
        QCOMPARE(link.events, (QStringList{"active", "data"}));
        QVERIFY(!link.Active());
    }

    void readOnlyProperty()
    {
        auto table = std::make_unique<TTable>();
        table->SetDatabaseName(PersonsDir);
        table->SetTableName("namen.db");
        // Set before the open, like the names. CanModify is then false although the file itself
        // could be written.
        table->SetReadOnly(true);
        table->Open();
        QVERIFY(!table->CanModify());
        QCOMPARE(failure([&] { table->Edit(); }), QStringLiteral("Eine schreibgeschützte Datenmenge kann nicht geändert werden"));
        // Names are fixed while the table is open: the change is refused with a text instead of
        // closing the table silently. TQuery treats its text differently: queryParameters shows
        // that a new statement closes it.
        QCOMPARE(failure([&] { table->SetTableName("x.db"); }),
                 QStringLiteral("TableName kann bei geöffneter Datenmenge nicht geändert werden"));
    }

    // The engine's texts name the directory twice, as the user wrote it and as the native path it
    // leads to, so that a wrong mapping of the drive can be seen from the message.
    void openFailures_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("tableName");
        QTest::addColumn<QString>("message");
        // ROOT: the drive's directory; a directory on a mapped drive is named natively too.
        QTest::newRow("open-1 no file") << PersonsDir << "leute.db"
                                        << "engine: Die Tabelle 'leute.db' existiert nicht im Verzeichnis '" + PersonsDir
                                               + "' (ROOT/quenbrix/kelmor/database)";
        QTest::newRow("open-2 no directory") << "c:\\fehlt" << "namen.db"
                                             << "engine: Das Verzeichnis 'c:\\fehlt' (ROOT/fehlt) existiert nicht";
        // An empty name is refused with a text of its own that lacks the "engine: " found before
        // the others in this list.
        QTest::newRow("open-3 no table name") << PersonsDir << "" << "Kein Tabellenname angegeben";
        // "%2" is what QString::arg looks for. If the text were filled one argument at a time, the
        // directory put in for %2 would also land inside the name a%2b.db; the message must show
        // the name unchanged.
        QTest::newRow("open-4 a name with a marker of the text in it")
            << PersonsDir << "a%2b.db"
            << "engine: Die Tabelle 'a%2b.db' existiert nicht im Verzeichnis '" + PersonsDir + "' (ROOT/quenbrix/kelmor/database)";
    }

    void openFailures()
    {
        QFETCH(QString, directory);
        QFETCH(QString, tableName);
        QFETCH(QString, message);
        TTable table;
        table.SetDatabaseName(directory);
        table.SetTableName(tableName);
        // The fixture's directory is known only at run time, after the row was written, so ROOT is
        // exchanged for it here. The fetched message is a local copy and may be changed.
        QCOMPARE(failure([&] { table.Open(); }), message.replace(QStringLiteral("ROOT"), m_fixture->root()));
        QVERIFY(!table.Active());
    }

    void damagedFileIsAnEngineError()
    {
        QFile file(QDir(m_fixture->path("quenbrix/kelmor/database")).filePath("kaputt.db"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The first 16 bytes are the mark by which SQLite knows its files, and the length is given
        // because the zero byte at its end belongs to it. After it come 4080 bytes of 0xff, 4096
        // in all, so the file looks like a database and fails when its content is read.
        file.write(QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\xff'));
        file.close();
        TTable table;
        table.SetDatabaseName(PersonsDir);
        table.SetTableName("kaputt.db");
        // Just the beginning is compared: the point is that the failure arrives as an engine error
        // like the others, whatever words SQLite chooses for this kind of damage.
        QVERIFY(failure([&] { table.Open(); }).startsWith(QStringLiteral("engine: ")));
    }

    void engineThatCannotStart()
    {
        // Makes the start of the session fail on purpose. Table and query must report the same
        // text, since both go through the one session; cleanup switches the failure off again.
        engine::Session::setStartFailure(true);
        TTable table;
        table.SetDatabaseName(PersonsDir);
        table.SetTableName("namen.db");
        QCOMPARE(failure([&] { table.Open(); }), QStringLiteral("Die Datenbank-Engine konnte nicht gestartet werden"));
        auto words = query(QStringLiteral("SELECT * FROM \"WOERTER.DB\""));
        QCOMPARE(failure([&] { words->Open(); }), QStringLiteral("Die Datenbank-Engine konnte nicht gestartet werden"));
    }

    // The texts without "engine: " are given for a missing statement, a missing value or a missing
    // result set; the others come from running the statement. An empty message means that the
    // query must open.
    void queryOpenPolicyTexts_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        QTest::newRow("query-1 empty") << "" << "Keine SQL-Anweisung verfügbar";
        // Blanks and comments do not make a statement, so this counts as empty just like query-1.
        QTest::newRow("query-2 blank and comment") << "  \n-- nichts" << "Keine SQL-Anweisung verfügbar";
        QTest::newRow("query-3 parameter") << "SELECT * FROM woerter.db WHERE Wort = :wort"
                                           << "Fehlender Wert für Parameter 'wort'";
        // An UPDATE has no rows to show, so Open ends in an error. The change is made
        // nevertheless, which updateThroughAQueryIsCarriedOut checks in the file.
        QTest::newRow("query-4 no result set") << "UPDATE \"WOERTER.DB\" SET Nr = Nr + 10"
                                               << "Fehler beim Erstellen des Cursor-Handle";
        QTest::newRow("query-5 syntax") << "SELEKT 1" << "engine: Syntaxfehler bei \"SELEKT\" (near \"SELEKT\": syntax error)";
        QTest::newRow("query-6 missing file") << "SELECT * FROM \"fehlt.db\"" << "engine: Die Tabelle 'fehlt.db' gibt es nicht (no such table: fehlt.db)";
        QTest::newRow("query-6b a table without a name") << "SELECT * FROM \"\"" << "engine: Die Anweisung nennt keine Tabelle: zwischen den Anführungszeichen fehlt der Name (no such table: )";
        QTest::newRow("query-7 missing column") << "SELECT Farbe FROM \"WOERTER.DB\"" << "engine: Die Spalte 'Farbe' gibt es nicht (no such column: Farbe)";
        QTest::newRow("query-8 two statements") << "SELECT 1; DROP TABLE x"
                                                << "engine: Es kann nur eine SQL-Anweisung auf einmal ausgeführt werden";
        // SQLite also knows @name and ? as parameters, but values can be bound here just to the
        // form :name. Without this check SQLite would treat the open parameter as NULL and the
        // UPDATE would quietly empty the column.
        QTest::newRow("query-10 a marker that cannot get a value") << "UPDATE woerter.db SET Nr = @neu"
                                                                    << "engine: Der Parameter '@neu' hat keinen Wert; Werte erhalten nur Parameter der Form :name";
        QTest::newRow("query-11 an anonymous marker") << "SELECT * FROM woerter.db WHERE Wort = ?"
                                                      << "engine: Der Parameter '?' hat keinen Wert; Werte erhalten nur Parameter der Form :name";
        // None of the three colons begins a parameter: one is in a string, one in a quoted name
        // and one in a comment. A parser that missed this would ask for the value of nix, b or
        // kommentar.
        QTest::newRow("query-9 colon inside quotes") << "SELECT ':nix' AS \"a:b\" FROM \"WOERTER.DB\" -- :kommentar" << "";
    }

    void queryOpenPolicyTexts()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        auto words = query(sql);
        QCOMPARE(failure([&] { words->Open(); }), message);
        // The query is open exactly when no error came, so a failed open never leaves a half open
        // query behind.
        QCOMPARE(words->Active(), message.isEmpty());
    }

    // Open on an UPDATE raises an error and still changes the file once. The sum shows both: 1, 2
    // and 3 become 11, 12 and 13, which makes 36; a second run would give 66 and none at all 6.
    void updateThroughAQueryIsCarriedOut()
    {
        auto update = query(QStringLiteral("UPDATE \"WOERTER.DB\" SET Nr = Nr + 10"));
        QVERIFY(!failure([&] { update->Open(); }).isEmpty());
        auto words = query(QStringLiteral("SELECT sum(Nr) AS s FROM woerter.db"));
        words->Open();
        QCOMPARE(words->FieldByName("s")->AsInteger(), 36);
        // A query's result cannot be edited even though the statement reads a table file; Edit
        // gives the same text as a read-only table.
        QVERIFY(!words->CanModify());
        QCOMPARE(failure([&] { words->Edit(); }),
                 QStringLiteral("Eine schreibgeschützte Datenmenge kann nicht geändert werden"));
    }

    void queryParameters()
    {
        // Holds two parameters, von and Bis. The ':von' in quotes is a plain text compared with
        // Wort, and the line break checks that parameters are found across the lines of the
        // statement.
        auto words = query(QStringLiteral("SELECT Wort FROM \"WOERTER.DB\" WHERE Nr >= :von AND Wort <> ':von'\nAND Nr <= :Bis"));
        QCOMPARE(words->Params().size(), std::size_t(2));
        words->ParamByName("von").SetValue(2);
        // Parameter names are found without regard to case: BIS reaches :Bis. With 2 and 3 bound,
        // the words numbered 2 and 3 remain, Haus and Zeit.
        words->ParamByName("BIS").SetValue(3);
        words->Open();
        QCOMPARE(column(*words, "Wort"), (QStringList{"Haus", "Zeit"}));
        // Setting the same text again changes nothing, so the open result stays. Only a different
        // text closes the query.
        words->SetSQL(words->SQL());
        QVERIFY(words->Active());
        words->SetSQL({QStringLiteral("SELECT Wort FROM woerter.db WHERE Nr = :von")});
        QVERIFY(!words->Active());
        // The new statement has a parameter of the same name, and its value is carried over: von
        // is still 2, so the query opens without binding again and finds Haus.
        QVERIFY(words->ParamByName("von").Bound);
        words->Open();
        QCOMPARE(column(*words, "Wort"), QStringList{"Haus"});
    }

    // Shows where a name that looks like a file is a reference to one and where it is something
    // else: an alias, a string, a comment or a name defined in the statement itself. The rows read
    // tell which of the two was taken.
    void tableFileReferences_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("ref-1 unquoted, other case") << "SELECT Wort FROM Woerter.db ORDER BY Wort" << QStringList{"Baum", "Haus", "Zeit"};
        QTest::newRow("ref-2 quoted full drive path")
            << "SELECT Vorname FROM \"C:\\QUENBRIX\\kelmor\\database\\NAMEN.db\" WHERE Nr = 2" << QStringList{"Bernd"};
        QTest::newRow("ref-3 bracket and backtick") << "SELECT count(*) AS n FROM [woerter.DB] JOIN `..\\database\\namen.db` ON 1"
                                                    << QStringList{"9"};
        QTest::newRow("ref-4 join of two files")
            << "SELECT w.Wort || '-' || n.Vorname AS x FROM \"WOERTER.DB\" w JOIN \"..\\database\\namen.db\" n ON n.Nr = w.Nr ORDER BY w.Nr"
            << QStringList{"Baum-Anna", "Haus-Bernd", "Zeit-Clara"};
        QTest::newRow("ref-5 strings and comments untouched")
            << "SELECT 'woerter.db' AS x /* \"namen.db\" */ FROM woerter.db WHERE Nr = 1" << QStringList{"woerter.db"};
        QTest::newRow("ref-6 a column called like a file is no reference")
            << "SELECT w.Wort AS x FROM woerter.db AS w WHERE w.Nr = 3" << QStringList{"Zeit"};
        QTest::newRow("ref-7 an alias spelt like a file")
            << "SELECT Wort AS \"woerter.db\" FROM woerter.db WHERE Nr = 1" << QStringList{"Baum"};
        QTest::newRow("ref-8 ordered by that alias")
            << "SELECT Wort AS \"woerter.db\" FROM woerter.db ORDER BY \"woerter.db\" DESC" << QStringList{"Zeit", "Haus", "Baum"};
        // The name defined by WITH hides the file of the same name. Had the file been opened, the
        // three words would come back instead of eigen.
        QTest::newRow("ref-9 a CTE named like a file")
            << "WITH \"woerter.db\" AS (SELECT 'eigen' AS Wort) SELECT Wort FROM \"woerter.db\"" << QStringList{"eigen"};
        QTest::newRow("ref-10 single quotes where a table stands")
            << "SELECT Wort FROM 'woerter.db' WHERE Nr = 2" << QStringList{"Haus"};
        // Checks that a file is still recognised after a subquery in the list: 3 words, 1 row and
        // 3 persons give 9.
        QTest::newRow("ref-11 the comma list of a FROM")
            << "SELECT count(*) AS n FROM woerter.db, (SELECT 1), \"..\\database\\namen.db\"" << QStringList{"9"};
        // The drive d: is not one that could be opened, so taking this alias for a path would make
        // the statement fail.
        QTest::newRow("ref-12 an alias spelt like an unmapped drive")
            << "SELECT 1 AS \"d:\\x.db\" FROM woerter.db LIMIT 1" << QStringList{"1"};
        QTest::newRow("ref-13 a subdirectory in either case and separator")
            << "SELECT count(*) AS n FROM \"../DATABASE/Namen.db\"" << QStringList{"3"};
    }

    void tableFileReferences()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, rows);
        auto result = query(sql);
        result->Open();
        // The column is read by the title it actually has, whatever the statement calls it, so the
        // rows of the data table need not agree on an alias.
        QCOMPARE(column(*result, result->Fields(0)->FieldName()), rows);
    }

    // A column db of a table t: t.db before FROM is the column, after it the file.
    void aColumnNamedDbOfATableT()
    {
        // The file t.db holds a table t with a column db, so the same three letters and a dot mean
        // two things in one statement. The value Spalte comes back only if the first is read as
        // the column and the second as the file.
        TableFixture::exec(QDir(m_fixture->path("quenbrix/kelmor/tarvelon")).filePath("t.db"),
                           "CREATE TABLE t (db TEXT); INSERT INTO t VALUES ('Spalte');");
        auto result = query(QStringLiteral("SELECT t.db FROM t.db"));
        result->Open();
        QCOMPARE(column(*result, result->Fields(0)->FieldName()), QStringList{"Spalte"});
    }

    // A copy of a table file holds its table under the old name; the statement knows it by the
    // copy's file name as well, unless it gives an alias of its own.
    void aCopiedFileIsKnownByItsName()
    {
        const QString tarvelon = m_fixture->path("quenbrix/kelmor/tarvelon");
        // The copy is made on the level of files, so the table inside kopie.db is still called
        // woerter, just as in the original.
        QVERIFY(QFile::copy(QDir(tarvelon).filePath("WOERTER.DB"), QDir(tarvelon).filePath("kopie.db")));
        // Both files are in one statement and hold tables of the same inner name. The query works
        // because each is known by its file: kopie.Nr and woerter.Nr are different columns, and
        // the word numbered 2 is Haus.
        auto joined = query(QStringLiteral("SELECT kopie.Wort AS w FROM woerter.db JOIN kopie.db ON woerter.Nr = kopie.Nr "
                                           "WHERE kopie.Nr = 2"));
        joined->Open();
        QCOMPARE(column(*joined, "w"), QStringList{"Haus"});
        auto aliased = query(QStringLiteral("SELECT k.Wort FROM kopie.db k WHERE k.Nr = 3"));
        aliased->Open();
        QCOMPARE(column(*aliased, "Wort"), QStringList{"Zeit"});
    }

    // A file of several tables, as most SQLite files are: "firma.db".kunden names one of them, for
    // reading and writing; the file named alone says which it holds and how to name one.
    void aTableOfAFileOfSeveral_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("result"); // the rows read, or the refusal
        QTest::addColumn<QString>("kunden"); // the table's names afterwards
        // The names as aTableOfAFileOfSeveral inserts them, sorted and joined by a blank.
        // Statements that read or are refused must leave exactly this.
        const QString before = QStringLiteral("Abel Berg");
        QTest::newRow("several-1 quoted, a name after it") << "SELECT Name FROM \"firma.db\".kunden ORDER BY Name"
                                                           << "Abel Berg" << before;
        QTest::newRow("several-2 unquoted, the table in quotes and another case")
            << "SELECT k.Name FROM firma.db.\"KUNDEN\" k WHERE k.Nr = 2" << "Berg" << before;
        // The statement writes the path before FROM's table only once and then says kunden.Nr, so
        // the table has to answer to its own name and not just to that of the file.
        QTest::newRow("several-3 a drive path, and its table by its own name in the statement")
            << "SELECT kunden.Name FROM \"c:\\quenbrix\\kelmor\\tarvelon\\FIRMA.DB\".kunden WHERE kunden.Nr = 1"
            << "Abel" << before;
        // SQL allows blanks around the dots of a name, so the file reference must be put together
        // from separate tokens.
        QTest::newRow("several-3b the dot standing apart") << "SELECT Name FROM firma . db . kunden WHERE Nr = 2"
                                                            << "Berg" << before;
        // The one invoice belongs to customer 2, so the join gives a single row, Berg with 12.5.
        // Both references lead into the same file.
        QTest::newRow("several-4 two tables of the file joined")
            << "SELECT k.Name || ':' || r.Betrag AS x FROM \"firma.db\".kunden k JOIN \"firma.db\".rechnungen r ON r.Kunde = k.Nr"
            << "Berg:12.5" << before;
        QTest::newRow("several-5 insert") << "INSERT INTO \"firma.db\".kunden (Name) VALUES ('Cordes')" << ""
                                          << "Abel Berg Cordes";
        QTest::newRow("several-6 update") << "UPDATE firma.db.kunden SET Name = 'Adam' WHERE Nr = 1" << "" << "Adam Berg";
        QTest::newRow("several-7 delete") << "DELETE FROM \"firma.db\".kunden WHERE Name = 'Berg'" << "" << "Abel";
        // With several tables in the file and none named firma, there is no way to tell which is
        // meant. The text therefore lists them and gives a name that can be copied into the
        // statement.
        QTest::newRow("several-8 the file alone")
            << "SELECT * FROM \"firma.db\""
            << "engine: Die Datei 'firma.db' enthält mehrere Tabellen (kunden, rechnungen) und keine namens 'firma'; "
               "nennen Sie eine davon mit Punkt hinter dem Dateinamen, etwa \"firma.db\".kunden"
            << before;
        QTest::newRow("several-9 a table it does not hold")
            << "SELECT * FROM \"firma.db\".lieferanten"
            << "engine: Die Datei 'firma.db' enthält keine Tabelle 'lieferanten'; sie enthält: kunden, rechnungen" << before;
        QTest::newRow("several-10 a file that is not there")
            << "SELECT * FROM \"fehlt.db\".kunden" << "engine: Die Tabellendatei 'fehlt.db' existiert nicht" << before;
        // One table here is called auf "zwei". To be usable in a statement the name must be quoted
        // with its inner quotes doubled, and the advice at the end of the text does so; kunden2
        // needs no quotes and gets none.
        QTest::newRow("several-8b the file alone, by its path, its tables' names in quotes where they need them")
            << "SELECT * FROM \"c:\\quenbrix\\kelmor\\tarvelon\\seltsam.db\""
            << "engine: Die Datei 'c:\\quenbrix\\kelmor\\tarvelon\\seltsam.db' (%ROOT%/quenbrix/kelmor/tarvelon/seltsam.db) "
               "enthält mehrere Tabellen (\"auf \"\"zwei\"\"\", kunden2) und keine namens 'seltsam'; nennen Sie eine davon mit "
               "Punkt hinter dem Dateinamen, etwa \"c:\\quenbrix\\kelmor\\tarvelon\\seltsam.db\".\"auf \"\"zwei\"\"\""
            << before;
        QTest::newRow("several-11 no further table made in it")
            << "CREATE TABLE \"firma.db\".lieferanten (Nr INTEGER)"
            << "engine: Die Datei 'firma.db' enthält schon eine Tabelle; eine weitere ('lieferanten') wird in ihr nicht "
               "angelegt: legen Sie eine neue Tabellendatei an"
            << before;
    }

    void aTableOfAFileOfSeveral()
    {
        QFETCH(QString, sql);
        QFETCH(QString, result);
        QFETCH(QString, kunden);
        const QString file = m_fixture->path("quenbrix/kelmor/tarvelon/firma.db");
        TableFixture::exec(m_fixture->path("quenbrix/kelmor/tarvelon/seltsam.db"),
                           "CREATE TABLE \"auf \"\"zwei\"\"\" (a); CREATE TABLE kunden2 (b);");
        // Only one row has %ROOT%; in the others nothing is replaced. The marker stands for the
        // fixture's directory, which is not yet made when the data function runs.
        result.replace(QLatin1String("%ROOT%"), m_fixture->root());
        TableFixture::exec(file, "CREATE TABLE kunden (Nr INTEGER PRIMARY KEY, Name VARCHAR(20));"
                                 "CREATE TABLE rechnungen (Nr INTEGER PRIMARY KEY, Kunde INTEGER, Betrag REAL);"
                                 "INSERT INTO kunden (Name) VALUES ('Abel'), ('Berg');"
                                 "INSERT INTO rechnungen (Kunde, Betrag) VALUES (2, 12.5);");
        auto statement = query(sql);
        // The statement's first word decides how it is run: reading ones through Open, the others
        // through ExecSQL, because Open would raise an error for a statement without rows.
        const bool reads = sql.startsWith(QLatin1String("SELECT"));
        QString got = failure([&] { reads ? statement->Open() : statement->ExecSQL(); });
        // From here got holds either the refusal or, if there was none, the rows joined by blanks,
        // so one comparison serves both kinds of row.
        if (got.isEmpty() && reads)
            got = column(*statement, statement->Fields(0)->FieldName()).join(QLatin1Char(' '));
        QCOMPARE(got, result);
        // Checked after each statement, also after refused ones. The inner SELECT sorts the names
        // before they are joined, so the text can be compared as a whole.
        QCOMPARE(TableFixture::read(file, "SELECT group_concat(Name, ' ') FROM (SELECT Name FROM kunden ORDER BY Name)"),
                 kunden);
        // The file must still have its two tables, which matters most for several-11, where a
        // third was asked for.
        QCOMPARE(TableFixture::read(file, "SELECT count(*) FROM sqlite_schema WHERE type = 'table'"), QStringLiteral("2"));
    }

    // A new table file may take a name of its own for its table, and is read by it or alone.
    void aNewFileTakesTheTableNamedAfterIt()
    {
        // The table inside liste.db is called eintraege, not liste. The INSERT names it in the
        // same way, which shows that the name was really kept.
        query(QStringLiteral("CREATE TABLE \"liste.db\".eintraege (Nr INTEGER PRIMARY KEY, Text VARCHAR(10))"))->ExecSQL();
        query(QStringLiteral("INSERT INTO \"liste.db\".eintraege (Text) VALUES ('eins')"))->ExecSQL();
        const QString file = m_fixture->path("quenbrix/kelmor/tarvelon/liste.db");
        QCOMPARE(TableFixture::read(file, "SELECT Text FROM eintraege"), QStringLiteral("eins"));
        // Naming the file alone is enough although the table is called otherwise, because it is
        // the only one there; with several tables the same form is refused, as in several-8.
        auto alone = query(QStringLiteral("SELECT Text FROM liste.db"));
        alone->Open();
        QCOMPARE(column(*alone, "Text"), QStringList{"eins"});
    }

    // An index on a table file is made by naming the file, goes into that file, serves its
    // table, and is dropped by naming the file before it.
    void indexesOnATableFile_data()
    {
        // Each way of naming the file in CREATE INDEX has its counterpart in DROP INDEX: there the
        // file stands before the index's name, with a dot between them.
        QTest::addColumn<QString>("create");
        QTest::addColumn<QString>("drop");
        QTest::newRow("index-1 quoted") << "CREATE INDEX ix_wort ON \"WOERTER.DB\"(Nr)"
                                        << "DROP INDEX \"WOERTER.DB\".ix_wort";
        // The index's name contains a blank and keeps its quotes in both statements, while the
        // file's name goes without.
        QTest::newRow("index-2 unique, if not exists, bare name")
            << "CREATE UNIQUE INDEX IF NOT EXISTS \"ix wort\" ON woerter.db (Wort, Nr)"
            << "DROP INDEX IF EXISTS woerter.db.\"ix wort\"";
        QTest::newRow("index-3 by path") << "CREATE INDEX ix_wort ON \"c:\\quenbrix\\kelmor\\tarvelon\\woerter.db\"(Nr)"
                                         << "DROP INDEX \"c:\\quenbrix\\kelmor\\tarvelon\\woerter.db\".ix_wort";
    }
    void indexesOnATableFile()
    {
        QFETCH(QString, create);
        QFETCH(QString, drop);
        const QString file = m_fixture->path("quenbrix/kelmor/tarvelon/WOERTER.DB");
        // The automatic index for the text key of woerter has no SQL text, so the condition leaves
        // it out and the count is 0 before and after, and 1 in between.
        const QString indexes = QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
        QCOMPARE(failure([&] { query(create)->ExecSQL(); }), QString());
        QCOMPARE(TableFixture::read(file, indexes), QStringLiteral("1"));
        // The query filters by Nr, the column that the index is on or contains, so the table must
        // still be readable with the index in place.
        auto words = query(QStringLiteral("SELECT Wort FROM woerter.db WHERE Nr = 2"));
        QCOMPARE(failure([&] { words->Open(); }), QString());
        // The result is closed before the index is dropped, since SQLite refuses to drop one while
        // a statement is still reading on the same connection.
        words->Close();
        QCOMPARE(failure([&] { query(drop)->ExecSQL(); }), QString());
        QCOMPARE(TableFixture::read(file, indexes), QStringLiteral("0"));
    }

    // The engine attaches each file under a schema name of its own, which no statement can name:
    // a table named by a schema instead of its file reaches no file, and the file stays as it was.
    void theEnginesSchemasCannotBeNamed_data()
    {
        // The rows are made in a loop, so each of the three names is tried both for making a
        // second table and for deleting. Both statements also name the file properly, which brings
        // it into the session while they run.
        QTest::addColumn<QString>("sql");
        for (const char *schema : {"t1", "t2", "main"}) {
            QTest::addRow("schema-1 %s, a second table", schema)
                << QStringLiteral("CREATE TABLE %1.zweit AS SELECT * FROM \"WOERTER.DB\"").arg(QLatin1String(schema));
            QTest::addRow("schema-2 %s, a delete", schema)
                << QStringLiteral("DELETE FROM %1.woerter WHERE Wort IN (SELECT Wort FROM woerter.db)").arg(QLatin1String(schema));
        }
    }
    void theEnginesSchemasCannotBeNamed()
    {
        QFETCH(QString, sql);
        const QString file = m_fixture->path("quenbrix/kelmor/tarvelon/WOERTER.DB");
        // Takes the number of rows and the number of schema entries as one text: three words, one
        // table and its automatic index give 3/2. A deleted row or an added table would change it.
        const QString before = TableFixture::read(file, QStringLiteral("SELECT count(*) || '/' || (SELECT count(*) FROM "
                                                                       "sqlite_master) FROM woerter"));
        const QString message = failure([&] { query(sql)->ExecSQL(); });
        // The wording depends on the name and the kind of statement, so just the refusal by the
        // engine is checked here; that the file is unchanged is checked below.
        QVERIFY2(message.startsWith(QStringLiteral("engine: ")), qPrintable(message));
        QCOMPARE(TableFixture::read(file, QStringLiteral("SELECT count(*) || '/' || (SELECT count(*) FROM sqlite_master) "
                                                         "FROM woerter")),
                 before);
    }

    // Columns without an alias are titled by the expression as the user wrote it.
    void columnTitlesAsWritten()
    {
        // The first column contains a file reference that must be resolved for running, while its
        // title has to keep the spelling woerter.db, which the next lines compare.
        auto result = query(QStringLiteral("SELECT (SELECT max(Nr) FROM woerter.db), Wort FROM \"WOERTER.DB\" LIMIT 1"));
        result->Open();
        QCOMPARE(result->Fields(0)->FieldName(), QStringLiteral("(SELECT max(Nr) FROM woerter.db)"));
        QCOMPARE(result->Fields(1)->FieldName(), QStringLiteral("Wort"));
    }

    void missingDirectoryIsNamed()
    {
        // The directory is looked at when the query opens, not when it is set, so the error comes
        // from Open. It names the directory as written and the native path, whose root is filled
        // in at run time.
        auto result = query(QStringLiteral("SELECT * FROM woerter.db"), QStringLiteral("c:\\gibt\\es\\nicht"));
        QCOMPARE(failure([&] { result->Open(); }),
                 QStringLiteral("engine: Das Verzeichnis 'c:\\gibt\\es\\nicht' (%1/gibt/es/nicht) existiert nicht")
                     .arg(m_fixture->root()));
    }

    // The engine's common messages come in German, with the engine's own text after them, and
    // the engine's own code reaches the data layer with them.
    void engineMessagesInGerman_data()
    {
        // The code column shows that callers can tell errors apart without reading the text. For
        // constraints it is SQLite's extended code, which says key or NOT NULL, and not the
        // general SQLITE_CONSTRAINT.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("code");
        QTest::newRow("german-1 unique") << "INSERT INTO woerter.db VALUES ('Baum', 9)"
                                         << "engine: Der Wert ist in 'woerter.Wort' schon vorhanden (UNIQUE constraint failed: woerter.Wort)"
                                         << SQLITE_CONSTRAINT_PRIMARYKEY;
        QTest::newRow("german-2 not null") << "INSERT INTO woerter.db VALUES (NULL, 9)"
                                           << "engine: Das Feld 'woerter.Wort' muss einen Wert haben (NOT NULL constraint failed: woerter.Wort)"
                                           << SQLITE_CONSTRAINT_NOTNULL;
        QTest::newRow("german-3 incomplete") << "SELECT * FROM woerter.db WHERE"
                                             << "engine: Die Anweisung ist unvollständig (incomplete input)" << SQLITE_ERROR;
        // Eleven files, a.db to k.db, one more than the ten that SQLite attaches by default. They
        // must exist, or the message would be about a missing file instead.
        QTest::newRow("german-5 too many files")
            << "SELECT * FROM a.db, b.db, c.db, d.db, e.db, f.db, g.db, h.db, i.db, j.db, k.db"
            << "engine: Es können höchstens 10 Tabellendateien zugleich geöffnet sein (too many attached databases - max 10)"
            << SQLITE_ERROR;
        // Two columns and three values. SQLite's own text after the German one must name the table
        // as the user did, woerter.db, and not by the name under which the session holds the file.
        QTest::newRow("german-6 a table named as written, never by the session's schema")
            << "INSERT INTO woerter.db VALUES ('Ast', 4, 5)"
            << "engine: Die Tabelle 'woerter.db' hat 2 Spalten, angegeben sind 3 Werte (table woerter.db has 2 columns "
               "but 3 values were supplied)"
            << SQLITE_ERROR;
        // Both files have a column Nr, and the statement does not say which one it means.
        QTest::newRow("german-7 ambiguous column")
            << "SELECT Nr FROM woerter.db, \"..\\database\\namen.db\""
            << "engine: Der Spaltenname 'Nr' ist mehrdeutig: nennen Sie die Tabelle davor (ambiguous column name: Nr)"
            << SQLITE_ERROR;
        QTest::newRow("german-8 parts of a union")
            << "SELECT 1 UNION ALL SELECT 1, 2"
            << "engine: Die Abfragen links und rechts von UNION ALL liefern verschieden viele Spalten (SELECTs to the "
               "left and right of UNION ALL do not have the same number of result columns)"
            << SQLITE_ERROR;
        // A text that is already German is passed on as it is, with nothing of SQLite's in
        // brackets after it. Its code is SQLITE_MISUSE.
        QTest::newRow("german-4 our own texts unchanged") << "SELECT * FROM woerter.db; SELECT 1"
                                                          << "engine: Es kann nur eine SQL-Anweisung auf einmal ausgeführt werden"
                                                          << SQLITE_MISUSE;
    }

    void engineMessagesInGerman()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        QFETCH(int, code);
        // Made for all rows, though only german-5 names these files.
        for (char name = 'a'; name <= 'k'; ++name)
            TableFixture::exec(m_fixture->path(QStringLiteral("quenbrix/kelmor/tarvelon/%1.db").arg(QChar(name))),
                               "CREATE TABLE t (x)");
        QCOMPARE(failure([&] { query(sql)->ExecSQL(); }), message);
        int reached = 0;
        try {
            // The statement is run a second time, because failure gives back the text alone and
            // the code has to be taken from the exception. As the statements fail without changing
            // anything, the second run meets the same error.
            query(sql)->ExecSQL();
        } catch (const EDBEngineError &error) {
            reached = error.ErrorCode();
        }
        // Without an exception reached would still be 0, which is SQLITE_OK and matches none of
        // the expected codes.
        QCOMPARE(reached, code);
    }

    // What acts on the session rather than on table files is refused, with its reason.
    void sessionStatementsAreRefused_data()
    {
        // Four reasons are shared by several rows and are written once below. They say what is
        // refused and, for tables, how to do it here: CREATE TABLE "name.db".
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        const QString attach = "engine: Dateien werden beim Nennen in der Anweisung angebunden; ATTACH und DETACH sind "
                               "hier nicht erlaubt";
        const QString transaction = "engine: Jede Anweisung wird sofort festgeschrieben; Transaktionen und "
                                    "Sicherungspunkte sind hier nicht erlaubt";
        const QString outside = "engine: Objekte außerhalb einer Tabellendatei sind hier nicht erlaubt; eine neue "
                                "Tabelle wird mit CREATE TABLE \"name.db\" als Tabellendatei angelegt";
        const QString temporary = "engine: Temporäre und virtuelle Objekte sind hier nicht erlaubt; eine neue Tabelle "
                                  "wird mit CREATE TABLE \"name.db\" als Tabellendatei angelegt";
        QTest::newRow("auth-1 attach") << "ATTACH 'x.sqlite' AS x" << attach;
        QTest::newRow("auth-2 detach") << "DETACH t1" << attach;
        QTest::newRow("auth-3 begin") << "BEGIN" << transaction;
        QTest::newRow("auth-4 commit") << "COMMIT" << transaction;
        QTest::newRow("auth-5 savepoint") << "SAVEPOINT s" << transaction;
        QTest::newRow("auth-6 writing pragma") << "PRAGMA user_version = 7" << "engine: Das PRAGMA 'user_version' ist hier nicht erlaubt";
        QTest::newRow("auth-7 pragma with an effect") << "PRAGMA shrink_memory" << "engine: Das PRAGMA 'shrink_memory' ist hier nicht erlaubt";
        QTest::newRow("auth-8 table in the session") << "CREATE TABLE x (a)" << outside;
        QTest::newRow("auth-9 view in the session") << "CREATE VIEW v AS SELECT 1" << outside;
        QTest::newRow("auth-10 temporary table") << "CREATE TEMP TABLE x (a)" << temporary;
        // The extension decides: neu.txt is not taken for a table file, so this would be a table
        // in the session itself and is refused like CREATE TABLE x.
        QTest::newRow("auth-11 a file named like a table, not a table file") << "CREATE TABLE \"neu.txt\" (a)" << outside;
        QTest::newRow("auth-13 vacuum into a file anywhere")
            << "VACUUM INTO '/tmp/irgendwo.db'" << "engine: VACUUM ist hier nicht erlaubt; eine Tabellendatei verdichtet jedes SQLite-Werkzeug";
        QTest::newRow("auth-14 renaming a table file's table")
            << "ALTER TABLE woerter.db RENAME TO anders" << "engine: Die Tabelle einer Tabellendatei trägt den Namen der Datei und kann hier nicht umbenannt werden";
        // The table and the file belong together, so the text sends the user to the file. The
        // count of three words in the test shows that nothing was dropped.
        QTest::newRow("auth-12 dropping a table file's table")
            << "DROP TABLE woerter.db" << "engine: Die Tabelle 'woerter' einer Tabellendatei kann hier nicht gelöscht werden; löschen Sie die Datei";
    }

    void sessionStatementsAreRefused()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        auto statement = query(sql);
        QCOMPARE(failure([&] { statement->ExecSQL(); }), message);
        // The record editor's posts still go where they belong, each committed at once.
        auto table = persons();
        // Run after each refusal and with the refused statement still alive. A BEGIN that got
        // through would leave this post uncommitted, and the fixture's own read of the file would
        // not find Anja.
        table->Edit();
        table->FieldByName("Vorname")->SetAsString("Anja");
        table->Post();
        QCOMPARE(TableFixture::read(m_personsFile, "SELECT Vorname FROM namen WHERE Nr = 1"), QStringLiteral("Anja"));
        auto words = query(QStringLiteral("SELECT count(*) AS n FROM woerter.db"));
        words->Open();
        // All three words are still there, which covers the rows that tried to rename or drop this
        // table.
        QCOMPARE(words->FieldByName("n")->AsInteger(), 3);
    }

    // CREATE TABLE naming a new table file makes the file, which any SQLite tool then opens.
    void createTableMakesATableFile()
    {
        const QString file = QDir(m_fixture->path("quenbrix/kelmor/tarvelon")).filePath("neu.db");
        // The file does not exist before this line. The table in it is named after the file
        // without its extension, as the read from neu through the fixture shows.
        query(QStringLiteral("CREATE TABLE \"neu.db\" (Nr INTEGER PRIMARY KEY, Name VARCHAR(20))"))->ExecSQL();
        query(QStringLiteral("INSERT INTO neu.db (Name) VALUES ('erste')"))->ExecSQL();
        QCOMPARE(TableFixture::read(file, "SELECT Name FROM neu"), QStringLiteral("erste"));
        auto table = std::make_unique<TTable>();
        table->SetDatabaseName(QStringLiteral("c:\\quenbrix\\kelmor\\tarvelon"));
        // The new file is found in capitals too, by a TTable this time, so it is an ordinary table
        // file for both components.
        table->SetTableName(QStringLiteral("NEU.DB"));
        table->Open();
        QCOMPARE(table->FieldByName("Name")->AsString(), QStringLiteral("erste"));

        // A subdirectory that is not there is named; nothing is made.
        QCOMPARE(failure([] { query(QStringLiteral("CREATE TABLE \"fehlt/neu.db\" (a)"))->ExecSQL(); }),
                 QStringLiteral("engine: Das Verzeichnis '%1' existiert nicht").arg(m_fixture->path("quenbrix/kelmor/tarvelon/fehlt")));

        // A failed CREATE leaves no file behind.
        QVERIFY(failure([] { query(QStringLiteral("CREATE TABLE \"kaputt.db\" (a b c d,)"))->ExecSQL(); })
                    .startsWith(QStringLiteral("engine: ")));
        // The file has to be made before the faulty column list can fail, or checked first; in
        // either case nothing may remain, or the next CREATE would meet an empty file.
        QVERIFY(!QFile::exists(QDir(m_fixture->path("quenbrix/kelmor/tarvelon")).filePath("kaputt.db")));
    }

    // CREATE TABLE naming a table file that exists is refused as SQLite refuses a table that
    // exists, whatever the name of the file's table; IF NOT EXISTS does nothing. Either way the
    // file's table stays the one it has, rows and all. A file of no table yet takes the new one.
    void createTableOnAnExistingFile_data()
    {
        QTest::addColumn<QString>("made");   // the file as another tool made it
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message"); // empty: carried out
        QTest::addColumn<QString>("table");   // the file's table afterwards, and its rows
        // A file whose table is called t and has three rows, which is what a renamed or copied
        // file looks like. The file is kopie.db in all rows.
        const char *copy = "CREATE TABLE t (a); INSERT INTO t VALUES (1), (2), (3)";
        QTest::newRow("its table named otherwise") << copy << "CREATE TABLE \"kopie.db\" (b)"
                                                   << "engine: Die Tabelle \"t\" gibt es schon (table \"t\" already exists)"
                                                   << "t 3";
        QTest::newRow("if not exists") << copy << "CREATE TABLE IF NOT EXISTS \"kopie.db\" (b)" << "" << "t 3";
        QTest::newRow("its table named as the file")
            << "CREATE TABLE kopie (a); INSERT INTO kopie VALUES (1)" << "CREATE TABLE \"kopie.db\" (b)"
            << "engine: Die Tabelle \"kopie\" gibt es schon (table \"kopie\" already exists)" << "kopie 1";
        // An empty text makes no table at all: the file stays at zero bytes, which SQLite accepts
        // as an empty database. The new table takes the file's name, or in the next row the name
        // given after it.
        QTest::newRow("no table yet") << "" << "CREATE TABLE \"kopie.db\" (b)" << "" << "kopie 0";
        QTest::newRow("no table yet, one named after it") << "" << "CREATE TABLE \"kopie.db\".liste (b)" << "" << "liste 0";
        QTest::newRow("a second table named after it")
            << copy << "CREATE TABLE \"kopie.db\".zweit (b)"
            << "engine: Die Datei 'kopie.db' enthält schon eine Tabelle; eine weitere ('zweit') wird in ihr nicht "
               "angelegt: legen Sie eine neue Tabellendatei an"
            << "t 3";
        // T and t are the same name to SQLite, so the table asked for is the one that is there,
        // and IF NOT EXISTS makes this a success without any change.
        QTest::newRow("its own table named after it") << copy << "CREATE TABLE IF NOT EXISTS \"kopie.db\".T (b)" << ""
                                                      << "t 3";
    }
    void createTableOnAnExistingFile()
    {
        QFETCH(QString, made);
        QFETCH(QString, sql);
        QFETCH(QString, message);
        QFETCH(QString, table);
        const QString file = QDir(m_fixture->path("quenbrix/kelmor/tarvelon")).filePath("kopie.db");
        // Makes the file with no content. The temporary object closes it at the end of the line,
        // before SQLite opens it by its name; for the rows without SQL it stays like this.
        QFile(file).open(QIODevice::WriteOnly);
        if (!made.isEmpty())
            TableFixture::exec(file, made);
        QCOMPARE(failure([&] { query(sql)->ExecSQL(); }), message);
        // The expected value holds the table's name and its number of rows, so "t 3" is cut at the
        // blank into t and 3. The name found in the file must be the first part, and the count
        // further down the second.
        QCOMPARE(TableFixture::read(file, "SELECT name FROM sqlite_schema WHERE type = 'table'"), table.section(QLatin1Char(' '), 0, 0));
        QCOMPARE(TableFixture::read(file, "SELECT count(*) FROM sqlite_schema WHERE type = 'table'"), QStringLiteral("1"));
        QCOMPARE(TableFixture::read(file, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table.section(QLatin1Char(' '), 0, 0))),
                 table.section(QLatin1Char(' '), 1, 1));
    }

    // A change returning rows is carried out whole and committed at the open, however few of its
    // rows anyone reads; a post afterwards keeps both.
    void changeReturningRowsIsCommittedAtOnce()
    {
        // Adds the numbers 4 to 2000, so the change returns 2000 rows, far more than are looked at
        // before the file is checked.
        TableFixture::exec(m_personsFile, "WITH RECURSIVE n(i) AS (SELECT 4 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                          "INSERT INTO namen SELECT i, 'V' || i, 'F' || i, i % 100, NULL FROM n");
        auto update = query(QStringLiteral("UPDATE namen.db SET \"Alter\" = 99 RETURNING Nr, \"Alter\""), PersonsDir);
        update->Open();
        QCOMPARE(update->RowsAffected(), 2000);
        // Nothing is left to read after the open, so no lock remains that would keep the post
        // below from going through.
        QVERIFY(!update->Reading());
        // Read through the fixture while the query is still open: the 2000 changed rows can be
        // seen there because the change is already committed.
        QCOMPARE(TableFixture::read(m_personsFile, "SELECT count(*) FROM namen WHERE \"Alter\" = 99"), QStringLiteral("2000"));
        auto table = persons();
        table->Edit();
        table->FieldByName("Vorname")->SetAsString("Anja");
        table->Post();
        QCOMPARE(TableFixture::read(m_personsFile, "SELECT Vorname || ' ' || \"Alter\" FROM namen WHERE Nr = 1"),
                 QStringLiteral("Anja 99"));
        // The returned rows are still complete after the post by the other table; they belong to
        // the query's result and are not read from the file again.
        QCOMPARE(update->RecordCount(), 2000);
        QCOMPARE(update->FieldByName("Alter")->AsInteger(), 99);
    }

    // The first record shows at once; the rest is read between events, after which another
    // program can write the file again.
    void resultIsReadPromptlyAndLetsGo()
    {
        // A hundred thousand records, enough that the open cannot have read them all when it
        // returns, which the test needs to look at the state in between.
        TableFixture::exec(m_personsFile, "WITH RECURSIVE n(i) AS (SELECT 4 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                                          "INSERT INTO namen SELECT i, 'V' || i, 'F' || i, i % 100, NULL FROM n");
        auto result = query(QStringLiteral("SELECT * FROM namen.db"), PersonsDir);
        result->Open();
        QCOMPARE(result->FieldByName("Vorname")->AsString(), QStringLiteral("Anna"));
        QVERIFY(result->Reading());
        // The reading statement still holds its lock on the file, so another program's write fails
        // at once. The same write goes through below, after the last record has been fetched.
        QCOMPARE(writeByAnotherProgram(m_personsFile), SQLITE_BUSY);
        // The macro runs the event loop while it waits, and the remaining records are fetched
        // there. A loop that merely asked Reading would wait in vain.
        QTRY_VERIFY(!result->Reading());
        QCOMPARE(result->FetchedRecordCount(), 100000);
        QCOMPARE(writeByAnotherProgram(m_personsFile), SQLITE_OK);
        result->Last();
        QCOMPARE(result->FieldByName("Nr")->AsInteger(), 100000);
    }

    // While a result is read, its last rows are there at once: counted and read as a window
    // through the statement's own read transaction, so that they show the same snapshot.
    void lastRowsWhileReading()
    {
        TableFixture::exec(m_personsFile, "WITH RECURSIVE n(i) AS (SELECT 4 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                                          "INSERT INTO namen SELECT i, 'V' || i, 'F' || i, i % 100, NULL FROM n");
        // Uses the engine's result directly, without a query component, so nothing reads on in the
        // background and the test decides when the next records come. The statement ends in a
        // comment and a semicolon on a new line, which must not disturb how its last rows are
        // found.
        auto result = engine::QueryResult::run(PersonsDir.toStdString(),
                                               "SELECT Nr, Vorname FROM namen.db WHERE Nr > :ab -- ohne Ende\n;",
                                               {{"ab", engine::Value::fromInteger(1)}});
        QVERIFY(result->first());
        QVERIFY(result->canReachLast());
        const auto last = result->last();
        QVERIFY(last);
        QCOMPARE(last->values[0].integer, 100000);
        QCOMPARE(last->values[1].bytes, std::string("V100000"));
        QVERIFY(result->reading());
        // The last row was there without the rows before it having been stored: fewer than 10000
        // of the 99999 are held at this point.
        QVERIFY(result->store().size() < 10000);
        // With Nr > 1 the numbers 2 to 100000 remain, 99999 rows. Row k is therefore Nr k + 1,
        // which gives 50001 for row 50000 below and 100000 for row 99999.
        QCOMPARE(result->count(), 99999);
        QCOMPARE(result->fetchedCount(), 99999);
        QCOMPARE(result->prior(*last)->values[0].integer, 99999);
        QCOMPARE(result->seek(50000)->values[0].integer, 50001);
        // readSlice returns true once the end is reached. After that the store has all rows, and
        // the last one must be the same as the one shown early.
        while (!result->readSlice(100000)) {
        }
        QCOMPARE(result->store().size(), 99999);
        QCOMPARE(result->seek(99999)->values[0].integer, 100000);

        auto words = query(QStringLiteral("SELECT Nr FROM namen.db"), PersonsDir);
        words->Open();
        words->Last();
        // The query component does the same: record number and last record are right while Reading
        // is still true, so a jump to the end need not wait.
        QCOMPARE(words->RecNo(), 100000);
        QCOMPARE(words->FieldByName("Nr")->AsInteger(), 100000);
        QVERIFY(words->Reading());
    }

    // The last rows shown while the result is still being read are the last rows of the whole
    // result, whichever way the statement runs: forwards, filtered, through an index, joined, and
    // where it orders, groups, limits, combines or runs a subquery of its own. The reading itself
    // goes on undisturbed to the same rows.
    void lastRowsWhileReadingAreTheResultsLast_data()
    {
        // Each statement gives more than 20000 rows, so that the result is still being read when
        // its last rows are asked for. The test compares them with those of a complete reading.
        QTest::addColumn<QString>("sql");
        QTest::newRow("all") << "SELECT * FROM namen.db";
        QTest::newRow("filtered") << "SELECT Nr, Vorname FROM namen.db WHERE Nr % 3 > 0";
        QTest::newRow("through an index") << "SELECT Nr, \"Alter\" FROM namen.db WHERE \"Alter\" > 30";
        QTest::newRow("joined") << "SELECT a.Nr, b.Vorname FROM namen.db a JOIN namen.db b ON b.Nr = a.Nr + 1";
        QTest::newRow("expression") << "SELECT Nr * 2, upper(Vorname) || '!' FROM namen.db WHERE Nr > 10";
        QTest::newRow("ordered") << "SELECT Nr FROM namen.db ORDER BY Vorname DESC";
        // The remainder by 50000 leaves 50000 groups, enough for a result that is not finished at
        // once.
        QTest::newRow("grouped") << "SELECT Nr % 50000, count(*) FROM namen.db GROUP BY 1";
        QTest::newRow("distinct") << "SELECT DISTINCT Vorname FROM namen.db";
        QTest::newRow("limited") << "SELECT Nr FROM namen.db LIMIT 60000";
        QTest::newRow("combined") << "SELECT Nr FROM namen.db UNION ALL SELECT Nr FROM namen.db WHERE Nr < 50";
        QTest::newRow("subquery's first row") << "SELECT Nr, (SELECT Vorname FROM namen.db) FROM namen.db";
        QTest::newRow("numbered") << "SELECT Nr, row_number() OVER () FROM namen.db";
        // A list and an OR may make SQLite find the rows by several searches one after the other,
        // so their order need not be that of Nr.
        QTest::newRow("in a list") << "SELECT Nr FROM namen.db WHERE \"Alter\" IN (3, 1, 2) OR Nr > 50000";
    }
    void lastRowsWhileReadingAreTheResultsLast()
    {
        QFETCH(QString, sql);
        // The names are spread on purpose: 7919 and 100003 have no common factor, so the
        // remainders all differ for these numbers. DISTINCT thus keeps nearly every row, and an
        // order by name is quite unlike the order by Nr. The index on Alter serves the case named
        // after it.
        TableFixture::exec(m_personsFile, "WITH RECURSIVE n(i) AS (SELECT 4 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                                          "INSERT INTO namen SELECT i, 'V' || (i * 7919 % 100003), 'F' || i, i % 100, NULL "
                                          "FROM n; CREATE INDEX nach_alter ON namen (\"Alter\")");
        auto values = [](const engine::Record &record) {
            QStringList row;
            for (const engine::Value &value : record.values)
                row << QString::fromStdString(value.type == engine::Value::Type::Integer ? std::to_string(value.integer)
                                                                                          : value.bytes);
            return row.join(QLatin1Char('|'));
        };
        // The last 300 rows, from the last one back.
        auto lastRows = [&](engine::QueryResult &result) {
            QStringList rows;
            std::optional<engine::Record> record = result.last();
            // Starts at the last row and asks for the one before, up to 300 times; putting each in
            // front brings them back into reading order. It stops sooner if there is no earlier
            // row.
            for (int i = 0; i < 300 && record; ++i, record = result.prior(*record))
                rows.prepend(values(*record));
            return rows;
        };
        // The whole result, read forwards to its end.
        auto whole = engine::QueryResult::run(PersonsDir.toStdString(), sql.toStdString(), {});
        while (!whole->readSlice(100000)) {
        }
        const std::int64_t rows = whole->count();
        // Guards the test itself: a short result would be read whole at once, and the comparison
        // below would then prove nothing.
        QVERIFY(rows > 20000);
        const QStringList expected = lastRows(*whole);
        // The complete result is let go before the second run, so that the early look at the end
        // rests on the second result alone.
        whole.reset();

        auto result = engine::QueryResult::run(PersonsDir.toStdString(), sql.toStdString(), {});
        QVERIFY(result->first());
        QVERIFY(result->canReachLast());
        const QStringList shown = lastRows(*result);
        // Checked after 300 rows were walked back from the end: they must not have been got by
        // reading the result through.
        QVERIFY(result->store().size() < 10000);
        QCOMPARE(shown, expected);
        while (!result->readSlice(100000)) {
        }
        // Showing the end early must not have upset the reading. Once it is finished, the number
        // of rows and the last 300 are the same as in the first run.
        QCOMPARE(result->count(), rows);
        QCOMPARE(lastRows(*result), expected);
    }

    // An endless result cannot be counted: going to its end waits for the reading to stop.
    void endlessResultIsNotCounted()
    {
        auto result = engine::QueryResult::run(
            "/", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c", {});
        // Getting the first row works as usual. Reaching the last must be refused, since counting
        // this statement would never return.
        QVERIFY(result->first());
        QVERIFY(!result->canReachLast());
        QVERIFY(result->reading());
        // Takes up to 1000 more rows after the first one. The column counts the rows, so when the
        // reading is stopped the last row holds 1001.
        result->readSlice(1000);
        result->stopReading();
        QVERIFY(result->canReachLast());
        QCOMPARE(result->last()->values[0].integer, 1001);
    }

    // Stopping an endless result keeps what was read; the query stays open on it.
    void stoppingAnEndlessResult()
    {
        auto result = query(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c"));
        result->Open();
        // The rows arrive in the event loop that this macro runs; past 1000 it is certain that the
        // reading went on by itself after the open.
        QTRY_VERIFY(result->FetchedRecordCount() > 1000);
        result->StopReading();
        QVERIFY(!result->Reading());
        const qint64 read = result->FetchedRecordCount();
        // Gives the event loop time in which rows would still come if the stop had not taken
        // effect; the number must not change.
        QTest::qWait(50);
        QCOMPARE(result->FetchedRecordCount(), read);
        result->Last();
        // The statement counts upwards from 1, so the value in the last record equals the number
        // of records read.
        QCOMPARE(result->FieldByName("x")->AsInteger(), read);
        QCOMPARE(result->RecordCount(), read);
    }

    // A table whose file was replaced on disk fails with a clear box and opens anew on Refresh.
    void refreshReopensAReplacedFile()
    {
        auto table = persons();
        table->Next();
        replacePersonsFile();
        // The table is bound to no window, so nothing has looked at the file in between and the
        // replacement is first noticed at this step.
        QVERIFY(failure([&] { table->Next(); }).contains(QStringLiteral("wurde ersetzt oder gelöscht")));
        table->Refresh();
        QVERIFY(table->Active());
        // After opening anew the table looks for the record it stood on by its key. That was Nr 2,
        // and in the new file Nr 2 is Neuer and not the first record.
        QCOMPARE(table->FieldByName("Vorname")->AsString(), QStringLiteral("Neuer"));
        table->First();
        QCOMPARE(column(*table, "Vorname"), (QStringList{"Neu", "Neuer"}));
    }

    // A shown table follows its file replaced on disk by another program without a key; a file
    // deleted meanwhile leaves the table as it was, and Refresh opens the file once it is back.
    void followsAReplacedFile()
    {
        ShownPersons shown;
        auto &table = shown.table;
        table->Next();
        const QString saved = m_personsFile + ".alt";
        QVERIFY(QFile::copy(m_personsFile, saved));
        replacePersonsFile();
        // No method of the table is called to fetch the change: the waiting macro runs the event
        // loop, and the table finds the new file there. Five seconds are the most it may take.
        QTRY_COMPARE_WITH_TIMEOUT(table->FieldByName("Vorname")->AsString(), QStringLiteral("Neuer"), 5000);

        QVERIFY(QFile::remove(m_personsFile));
        // Refresh reports the missing file but does not close the table. It stays active and still
        // shows Neuer, so a failed refresh costs the person nothing.
        QVERIFY(failure([&] { table->Refresh(); }).contains(QStringLiteral("existiert nicht")));
        QVERIFY(table->Active());
        QCOMPARE(table->FieldByName("Vorname")->AsString(), QStringLiteral("Neuer"));
        QVERIFY(QFile::copy(saved, m_personsFile));
        table->Refresh();
        // The saved copy is back under the old name, and the record is again found by its key, so
        // Nr 2 is Bernd as at the beginning.
        QCOMPARE(table->FieldByName("Vorname")->AsString(), QStringLiteral("Bernd"));
    }

    // Another program copies a file over the table's in place (the same file, not a new one) that
    // has had as many changes as the table's file: SQLite tells nothing by itself, yet the table
    // shows the new content, and a post goes to it whole; a post of the record as it was before
    // is refused, and overwrites nothing.
    void followsAFileOverwrittenInPlace_data()
    {
        QTest::addColumn<bool>("looked");
        QTest::newRow("shown, then posted") << true;
        QTest::newRow("posted before a look") << false;
    }
    void followsAFileOverwrittenInPlace()
    {
        QFETCH(bool, looked);
        ShownPersons shown;
        auto &table = shown.table;
        const QString other = m_personsFile + ".kopie";
        // Copied before either file is changed. Each is then given one update, so both have the
        // same change counter in their header, and SQLite, which compares that counter, would take
        // its cached pages for current.
        QVERIFY(QFile::copy(m_personsFile, other));
        TableFixture::exec(m_personsFile, "UPDATE namen SET Vorname = 'Anne' WHERE Nr = 1");
        // Waits until the table has seen the first change. Its record is now Anne, which is what
        // makes it out of date once the other file is written over it.
        QTRY_COMPARE_WITH_TIMEOUT(table->FieldByName("Vorname")->AsString(), QStringLiteral("Anne"), 5000);
        TableFixture::exec(other, "UPDATE namen SET Vorname = 'Zora' WHERE Nr = 1");
        QFile from(other);
        QVERIFY(from.open(QIODevice::ReadOnly));
        QFile into(m_personsFile);
        // Opens the existing file and empties it, so the content changes while the file stays the
        // same one. A check that merely compares the file's identity would see no difference.
        QVERIFY(into.open(QIODevice::WriteOnly | QIODevice::ExistingOnly));
        QVERIFY(into.write(from.readAll()) > 0);
        into.close();
        if (!looked) {
            // No event loop has run since the file was overwritten, so the table still holds Anne
            // while the file says Zora. The post must notice this by itself and be refused.
            table->Edit();
            table->FieldByName("Famname")->SetAsString(QStringLiteral("Neu"));
            QVERIFY(failure([&] { table->Post(); }).contains(QStringLiteral("geändert")));
            // The file is exactly as the other program left it, Zora Becker: neither the old first
            // name nor the new family name got in.
            QCOMPARE(TableFixture::read(m_personsFile, "SELECT Vorname || ' ' || Famname FROM namen WHERE Nr = 1"),
                     QStringLiteral("Zora Becker"));
            table->Cancel();
        }
        QTRY_COMPARE_WITH_TIMEOUT(table->FieldByName("Vorname")->AsString(), QStringLiteral("Zora"), 5000);
        table->Edit();
        table->FieldByName("Famname")->SetAsString(QStringLiteral("Neu"));
        table->Post();
        // Looks at the whole file, because a post built on cached pages of the old content would
        // damage its structure even if this one record could be read.
        QCOMPARE(TableFixture::read(m_personsFile, "PRAGMA integrity_check"), QStringLiteral("ok"));
        QCOMPARE(TableFixture::read(m_personsFile, "SELECT Vorname || ' ' || Famname FROM namen WHERE Nr = 1"),
                 QStringLiteral("Zora Neu"));
    }

    // What looks at the engine while it reads on ahead of a walk (a paint) finds it busy and shows
    // what it has; once the batch is in, the windows are told to paint again.
    void busyDuringAReadAheadIsPaintedAgain()
    {
        struct Recorder : TWaitHandler
        {
            int rested = 0;
            // The handler takes no part in the waiting; apart from Rested its methods do nothing,
            // as the test counts just the calls of that one.
            bool Waiting(qint64) override { return false; }
            void Paused(bool) override {}
            void Ended(qint64) override {}
            void Rested() override { ++rested; }
        } recorder;
        // The handler is a local object, so it has to be taken away again before the function
        // ends; SetWaitHandler(nullptr) does that below.
        SetWaitHandler(&recorder);
        // Some milliseconds a row: a batch takes a while.
        auto result = query(QStringLiteral(
            "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 100000)"
            " SELECT i, instr(printf('%.*c', 100000 + i % 2, 'a'), printf('%.*c', 1000, 'a') || 'b') AS r FROM c"));
        result->Open();
        // The first step makes the engine read a batch ahead. The statement searches a long text
        // for something it does not contain, and the text depends on i, so the work is done anew
        // for each row and the batch is still under way at the next lines.
        result->Next();
        QCOMPARE(recorder.rested, 0);
        // Kept in a variable and checked after the handler is gone, because it has to be asked
        // right now while a failed check would leave the function.
        const bool busy = EngineCallWaiting();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.rested, 1, 5000);
        SetWaitHandler(nullptr);
        QVERIFY(busy);
        QVERIFY(!EngineCallWaiting());
        result->Next();
        // Two steps from record 1 lead to 3: the batch read ahead was taken over in order, with no
        // record lost or doubled.
        QCOMPARE(result->FieldByName("i")->AsInteger(), 3);
    }

    // A file replaced again and again is followed to the newest: a look that finds it gone or half
    // written looks again, and the record shown stays the one with its key.
    void followsAFileReplacedOftenAndGoneAtALook()
    {
        ShownPersons shown;
        auto &table = shown.table;
        // Stands on Bernd, Nr 2, so that staying on the key can be told from falling back to the
        // first record.
        table->Next();
        const QString kept = m_personsFile + ".alt";
        QVERIFY(QFile::copy(m_personsFile, kept));
        // Gone for longer than a look takes to come.
        QVERIFY(QFile::remove(m_personsFile));
        // Runs the event loop for 1.2 seconds, in which the table looks for its file and finds
        // none. It must neither close nor give up looking.
        QTest::qWait(1200);
        // Half written for as long.
        {
            QFile half(kept);
            QVERIFY(half.open(QIODevice::ReadOnly));
            QFile partial(m_personsFile);
            QVERIFY(partial.open(QIODevice::WriteOnly));
            // A hundred bytes are the length of SQLite's file header, so the file has the look of
            // a database but not one whole page.
            partial.write(half.read(100));
        }
        QTest::qWait(1200);
        // Then replaced many times, the last with Bernd's record changed.
        for (int i = 0; i < 20; ++i) {
            const QString next = m_personsFile + ".neu";
            QFile::remove(next);
            QVERIFY(QFile::copy(kept, next));
            if (i == 19)
                TableFixture::exec(next, "UPDATE namen SET Vorname = 'Bernhard' WHERE Nr = 2");
            // std::rename puts the new file in place of the old in one step on Unix, so there is
            // no moment without a file. QFile::rename would refuse because the target exists.
            QVERIFY(std::rename(next.toLocal8Bit().constData(), m_personsFile.toLocal8Bit().constData()) == 0);
            QTest::qWait(20);
        }
        // Only the twentieth file has Bernhard. Seeing him means that the table did not stop at
        // one of the earlier ones, and the record is still Nr 2 with Nr 3 after it.
        QTRY_COMPARE_WITH_TIMEOUT(table->FieldByName("Vorname")->AsString(), QStringLiteral("Bernhard"), 5000);
        QCOMPARE(table->FieldByName("Nr")->AsInteger(), 2);
        table->Next();
        QCOMPARE(table->FieldByName("Nr")->AsInteger(), 3);
    }

    // Past its memory budget a result goes to a temporary file, and every row comes back whole.
    void resultSpillsPastItsBudget()
    {
        engine::QueryResult::Options options;
        // 2 << 20 bytes are 2 MiB, far less than 200000 rows with up to 50 dots, numbers and a
        // blob need, so the store has to spill.
        options.memoryBudget = std::size_t(2) << 20;
        auto result = engine::QueryResult::run(
            "/", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 200000) "
                 "SELECT x, 'Zeile ' || x || substr('..................................................', 1, x % 50) AS t, x * 0.5 AS h, NULL AS n, x'00ff' AS b FROM c",
            {}, options);
        // Counting reads the result to its end, which must come before the check on spilling.
        QCOMPARE(result->count(), 200000);
        QVERIFY(result->store().spilled());
        QVERIFY(result->store().bytesInMemory() <= options.memoryBudget);
        // The numbers jump about, the last one back to the beginning, so rows are fetched from the
        // file in no helpful order.
        for (std::int64_t x : {1LL, 2LL, 33LL, 64LL, 99999LL, 150001LL, 200000LL, 7LL}) {
            const auto row = result->seek(x);
            QVERIFY(row);
            QCOMPARE(row->values[0].integer, x);
            // The text has x % 50 dots at its end: 33 for row 33, 49 for row 99999, one for row
            // 150001 and none for 200000. The varying length shows up a row read from a wrong
            // place.
            QCOMPARE(row->values[1].bytes, "Zeile " + std::to_string(x) + std::string(std::size_t(x % 50), '.'));
            QCOMPARE(row->values[2].real, double(x) * 0.5);
            QVERIFY(row->values[3].isNull());
            // The length 2 is given because the blob begins with a zero byte, at which a plain C
            // string would end.
            QCOMPARE(row->values[4].bytes, std::string("\0\xff", 2));
        }
    }

    void fullNativePathReference()
    {
        // The native path of the file stands in the statement itself, so the query's own
        // directory, /nirgends, plays no part in finding it.
        auto result = query(QStringLiteral("SELECT count(*) AS n FROM \"%1\"").arg(m_personsFile), QStringLiteral("/nirgends"));
        result->Open();
        QCOMPARE(result->FieldByName("n")->AsInteger(), 3);
    }

    // One session for everything: a post goes through while a query's result over the same
    // file is half read.
    void postWhileAQueryIsHalfRead()
    {
        TableFixture::exec(m_personsFile, "WITH RECURSIVE n(i) AS (SELECT 4 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                                          "INSERT INTO namen SELECT i, 'V' || i, 'F' || i, i % 100, NULL FROM n");
        auto result = query(QStringLiteral("SELECT * FROM namen.db"), PersonsDir);
        result->Open();
        // Keeps the result in the middle: its second record is current and its statement was
        // opened before the post below.
        result->Next();
        auto table = persons();
        table->Edit();
        table->FieldByName("Vorname")->SetAsString("Anja");
        table->Post();
        QCOMPARE(TableFixture::read(m_personsFile, "SELECT Vorname FROM namen WHERE Nr = 1"), QStringLiteral("Anja"));
        result->Last();
        // The post did not cut the result short: it still comes to 500 records, the three persons
        // and the numbers 4 to 500.
        QCOMPARE(result->RecordCount(), 500);
    }

    void queryResultIsFetchedLazily()
    {
        TableFixture::exec(m_personsFile, "WITH RECURSIVE n(i) AS (SELECT 4 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                                          "INSERT INTO namen SELECT i, 'V', 'F', 1, NULL FROM n");
        auto result = engine::QueryResult::run(PersonsDir.toStdString(), "SELECT * FROM namen.db", {});
        QVERIFY(result);
        auto first = result->first();
        result->next(*result->next(*first));
        // One call of first and two of next have fetched three rows and no more. The store grows
        // with what is asked for until count needs the rest.
        QCOMPARE(result->fetchedCount(), 3);
        QCOMPARE(result->count(), 5000);
    }

    // A walk forward through a result takes every record once, in order and with its values,
    // however the batches it is read in fall: around a batch's number of records, past a batch's
    // bytes, and with each kind of value.
    void walkingAResultForward_data()
    {
        // The numbers lie around a batch of 64 that follows the first record: 1 + 64 is 65, and 1
        // + 3 * 64 + 1 is 194. The last row has values of 20000 letters, so a batch ends by its
        // bytes before it has its number of records.
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("textBytes");
        QTest::newRow("walk-1 no record") << 0 << 1;
        QTest::newRow("walk-2 one") << 1 << 1;
        QTest::newRow("walk-3 the first and a batch, less one") << 64 << 1;
        QTest::newRow("walk-4 the first and a batch") << 65 << 1;
        QTest::newRow("walk-5 one more") << 66 << 1;
        QTest::newRow("walk-6 three batches and one") << 194 << 1;
        QTest::newRow("walk-7 many") << 5000 << 8;
        QTest::newRow("walk-8 values past a batch's bytes") << 300 << 20000;
    }
    void walkingAResultForward()
    {
        QFETCH(int, rows);
        QFETCH(int, textBytes);
        // The number of rows also stands in the first SELECT: with 0 the condition "0 > 0" is
        // false and the recursion never begins, which gives the empty result.
        auto result = query(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 WHERE ") + QString::number(rows)
                            + QStringLiteral(" > 0 UNION ALL SELECT i + 1 FROM c WHERE i < ") + QString::number(rows)
                            + QStringLiteral(") SELECT i, printf('%.*c', ") + QString::number(textBytes)
                            + QStringLiteral(", char(65 + i % 26)) || i AS t, i * 0.5 AS f,"
                                             " CASE WHEN i % 3 = 0 THEN NULL ELSE -i END AS n,"
                                             " CASE WHEN i % 7 = 0 THEN x'00ff' END AS b FROM c"));
        result->Open();
        int walked = 0;
        for (; !result->Eof(); result->Next()) {
            ++walked;
            QCOMPARE(result->FieldByName("i")->AsInteger(), walked);
            // The letter changes with the row and the number follows it: row 27 begins with B,
            // since 27 % 26 is 1, and ends in 27. A value from a neighbouring row would be
            // noticed.
            QCOMPARE(result->FieldByName("t")->AsString(),
                     QString(textBytes, QLatin1Char(char('A' + walked % 26))) + QString::number(walked));
            QCOMPARE(result->FieldByName("f")->AsFloat(), walked * 0.5);
            // NULL comes in each third row in one column and in all but each seventh in another,
            // so rows with and without a value alternate within a batch.
            QCOMPARE(result->FieldByName("n")->IsNull(), walked % 3 == 0);
            if (walked % 3 != 0)
                QCOMPARE(result->FieldByName("n")->AsInteger(), -walked);
            QCOMPARE(result->FieldByName("b")->IsNull(), walked % 7 != 0);
            QCOMPARE(result->RecNo(), walked);
        }
        QCOMPARE(walked, rows);
        if (rows > 0) {
            result->Prior();
            // At Eof the last record is still current, so one step back leads to the one before
            // it: 4999 of 5000. With a single record there is none before, and it stays at 1.
            QCOMPARE(result->FieldByName("i")->AsInteger(), rows - 1 > 0 ? rows - 1 : 1);
            QCOMPARE(result->RecordCount(), rows);
        }
    }

    // A walk that goes elsewhere (back a few steps, to the first record, to a record by number)
    // walks on from where it went.
    void walkGoesElsewhereAndOn()
    {
        auto result = query(QStringLiteral(
            "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000) SELECT i FROM c"));
        result->Open();
        // Steps forward until the value is reached or the result ends. As i is also the record
        // number, at() tells directly where the walk stands.
        auto walkTo = [&](int to) {
            while (result->FieldByName("i")->AsInteger() < to && !result->Eof())
                result->Next();
        };
        auto at = [&] { return result->FieldByName("i")->AsInteger(); };
        walkTo(100);
        QCOMPARE(at(), 100);
        QCOMPARE(result->MoveBy(-3), -3);
        QCOMPARE(at(), 97);
        // Record 98 was already read ahead once before the step back. The walk has to go on from
        // 97 and not from where the reading ahead had come to.
        result->Next();
        QCOMPARE(at(), 98);
        walkTo(150);
        result->First();
        QCOMPARE(at(), 1);
        result->Next();
        QCOMPARE(at(), 2);
        walkTo(70);
        result->SetRecNo(500);
        QCOMPARE(at(), 500);
        // From 500 the 200 steps are taken in full and end at 700, after a jump that left the
        // batches read before far behind.
        QCOMPARE(result->MoveBy(200), 200);
        QCOMPARE(at(), 700);
        walkTo(1000);
        QCOMPARE(at(), 1000);
        result->Next();
        QVERIFY(result->Eof());
        QCOMPARE(at(), 1000);
    }

    // A result read on ahead of a walk may close, open again or go away while the engine still
    // reads: nothing of what it read is taken, and the next statement runs.
    void closingWhileReadingOnAhead()
    {
        // Some milliseconds a row.
        const QString slowRows = QStringLiteral(
            "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 100000)"
            " SELECT i, instr(printf('%.*c', 100000 + i % 2, 'a'), printf('%.*c', 1000, 'a') || 'b') AS r FROM c");
        auto result = query(slowRows);
        result->Open();
        // This step starts the slow reading ahead, so the engine is still busy with this statement
        // when the query is closed two lines on.
        result->Next();
        QCOMPARE(result->FieldByName("i")->AsInteger(), 2);
        result->Close();
        result->SetSQL({QStringLiteral("SELECT 7 AS s")});
        result->Open();
        // The new statement gives its own value. A late batch of the closed one must not show up
        // in this result.
        QCOMPARE(result->FieldByName("s")->AsInteger(), 7);
        result->Close();
        result->SetSQL({slowRows});
        result->Open();
        result->Next();
        // Destroys the query itself during the reading. The engine must not write to it any more,
        // and a new query must run as usual.
        result.reset();
        auto next = query(QStringLiteral("SELECT 8 AS s"));
        next->Open();
        QCOMPARE(next->FieldByName("s")->AsInteger(), 8);
    }

private:
    // Another program puts a new persons file (Neu, Neuer) in place of the old one.
    void replacePersonsFile() const
    {
        // The new file is completed under another name first. It takes the old one's name only
        // afterwards, so nobody finds it half made.
        const QString fresh = m_personsFile + ".neu";
        TableFixture::exec(fresh, "CREATE TABLE namen (Nr INTEGER PRIMARY KEY, Vorname VARCHAR(20), Famname VARCHAR(25),"
                                  " \"Alter\" SMALLINT, Eigenschaften TEXT);"
                                  "INSERT INTO namen VALUES (1, 'Neu', 'A', 1, NULL), (2, 'Neuer', 'B', 2, NULL);");
        // QFile::rename does not replace an existing file, so the old one has to go first. The
        // file that then has the name is a different one from that which a table may still have
        // open.
        QVERIFY(QFile::remove(m_personsFile));
        QVERIFY(QFile::rename(fresh, m_personsFile));
    }

    // Made anew in init and dropped at the end of cleanup, so it is null while the _data functions
    // run.
    std::unique_ptr<TableFixture> m_fixture;
    // The native path of the persons file, used to read and change it past the components.
    QString m_personsFile;
};

// Runs the tests with an event loop but without a window system. The loop is needed: results are
// read on and replaced files are noticed while qWait and the QTRY macros let it run.
QTEST_GUILESS_MAIN(tst_DataSet)
#include "tst_dataset.moc"
