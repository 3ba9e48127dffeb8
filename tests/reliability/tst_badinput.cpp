// Bad input at the desk: every field kind fed overlong, out-of-range, malformed and empty values
// through data-bound edits and the navigator's post, and a table on a full disk and on a
// read-only file system. Each refusal is a clear box; the record stays as the data set left it
// and nothing the field refuses reaches the file.
#include "BoxRecorder.h"
#include "DBErrors.h"
#include "files/Session.h"
#include "PlatformTestMain.h"
#include "SmallDisk.h"
#include "TableFixture.h"
#include "TDBEdit.h"
#include "TDBMemo.h"
#include "TDBNavigator.h"
#include "TQuery.h"
#include "TTable.h"

#include <QToolButton>

#include <memory>

#include <ctime>

#include <sys/mount.h>
#include <unistd.h>

namespace {

// Puts values into a table with one column for each field kind the way a user does, by keys into a
// data-bound edit and a click on the navigator's post button. Each test makes its own file from
// this schema, records the message boxes, and afterwards reads the file with a separate query, so
// the result does not rest on what the data set believes. The table has a single record, and its
// values here are what a refused input must leave in the file. Editor holds the table, the data
// source and the controls together for the tests.
const char *const Schema =
    "CREATE TABLE arten (s VARCHAR(5), si SMALLINT, i INTEGER, bi BIGINT, r REAL, b BOOLEAN, d DATE, t TIME,"
    " dt DATETIME, m TEXT, req CHAR(3) NOT NULL);"
    "INSERT INTO arten VALUES ('abc', 1, 2, 3, 4.5, 1, '2024-01-02', '10:00:00', '2024-01-02 10:00:00', 'memo', 'x');";

// A table with one data-bound edit per field and a navigator, as the record editor has.
struct Editor
{
    explicit Editor(const QString &dir)
    {
        table.SetDatabaseName(dir);
        table.SetTableName(QStringLiteral("arten.db"));
        source.SetDataSet(&table);
        navigator.SetDataSource(&source);
        // The loop below makes one edit for each field, and the fields are there only once the
        // table is open.
        table.Open();
        for (int i = 0; i < table.FieldCount(); ++i) {
            auto edit = std::make_unique<TDBEdit>(&window);
            edit->SetDataSource(&source);
            edit->SetDataField(table.Fields(i)->FieldName());
            edits.push_back(std::move(edit));
        }
    }
    // Gives null for a name that is no field of the table. The tests use the result unchecked, so
    // they must pass a column of Schema.
    TDBEdit *edit(const QString &field)
    {
        for (auto &edit : edits) {
            if (edit->DataField() == field)
                return edit.get();
        }
        return nullptr;
    }
    // Clicks the real button, so a refused post ends in a message box, as at the desk, and not in
    // an exception that the test would have to catch.
    void post() { navigator.Button(TDBNavigator::nbPost)->click(); }

    // Members are destroyed from the last to the first. The edits go before their parent window,
    // which would otherwise delete them a second time, and the controls and the source go before
    // the table they show.
    QWidget window;
    TTable table;
    TDataSource source;
    TDBNavigator navigator{&window};
    std::vector<std::unique_ptr<TDBEdit>> edits;
};

// Types text a character at a time, as a keyboard would, emoji included.
void type(QWidget *widget, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An emoji is two UTF-16 units, a surrogate pair, and has to arrive in one key event. For
        // such a pair length is 2, and i moves on by one here and by one in the loop head.
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
        i += length - 1;
    }
}

} // namespace

class tst_BadInput : public QObject
{
    Q_OBJECT

private slots:
    // What the data sets let go of is let go of on the engine's thread first.
    void cleanup()
    {
        // Qt Test calls this after each test function and each data row, when the local objects of
        // the test are already gone.
        AwaitEngineAtRest();
        engine::Session::shutdownIfIdle();
    }

    // A row with a box text expects a refusal: the table stays in dsEdit and the file keeps its
    // value from Schema. A row without one expects the post to go through and the table to return
    // to dsBrowse. The stored column is the text that SQLite gives back, with NULL written out as
    // a word.
    void everyFieldKind_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("box");    // "" where the value is taken
        QTest::addColumn<QString>("stored"); // what the file holds afterwards
        QTest::newRow("string overlong, cut at the field's size") << "s" << "abcdefgh" << "" << "abcde";
        QTest::newRow("string empty") << "s" << "" << "" << "NULL";
        // The input has six characters and the field holds five, so three emoji, the umlaut and a
        // fourth emoji stay. That is nine UTF-16 units; a limit counted in units would cut after
        // the second emoji or within the third.
        QTest::newRow("string of emoji counts characters, not halves")
            << "s" << QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xF0\x9F\x98\x82\xC3\xA4\xF0\x9F\x98\x83\xF0\x9F\x98\x84")
            << "" << QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xF0\x9F\x98\x82\xC3\xA4\xF0\x9F\x98\x83");
        // A number that can be read but does not fit gets the box with the range. Text that is no
        // integer gets the other box, which quotes it.
        QTest::newRow("smallint out of range") << "si" << "40000"
                                               << "40000 ist kein gültiger Wert für das Feld 'si'. Der erlaubte Bereich ist -32768 bis 32767." << "1";
        QTest::newRow("smallint sign alone") << "si" << "-" << "'-' ist kein gültiger Integerwert für das Feld 'si'." << "1";
        // In this row and the next two, dropping the unwanted characters would store a number
        // nobody typed: 12 here, then -42 and 15.
        QTest::newRow("smallint letters refused whole") << "si" << "1zwei2" << "'1zwei2' ist kein gültiger Integerwert für das Feld 'si'." << "1";
        QTest::newRow("integer second sign refused whole") << "i" << "-4-2" << "'-4-2' ist kein gültiger Integerwert für das Feld 'i'." << "2";
        QTest::newRow("integer with a decimal comma refused whole") << "i" << "1,5" << "'1,5' ist kein gültiger Integerwert für das Feld 'i'." << "2";
        QTest::newRow("smallint empty") << "si" << "" << "" << "NULL";
        // One more than the largest 32-bit value.
        QTest::newRow("integer out of range") << "i" << "2147483648"
                                              << "2147483648 ist kein gültiger Wert für das Feld 'i'. Der erlaubte Bereich ist -2147483648 bis 2147483647." << "2";
        // Beyond 64 bits, whose largest value is 9223372036854775807, so the text cannot be read
        // as an integer at all and the box is not the one with a range.
        QTest::newRow("bigint overlong") << "bi" << "99999999999999999999" << "'99999999999999999999' ist kein gültiger Integerwert für das Feld 'bi'." << "3";
        QTest::newRow("real with a comma") << "r" << "1,25" << "" << "1.25";
        QTest::newRow("real exponent without digits") << "r" << "1e" << "'1e' ist kein gültiger Wert für das Feld 'r': erwartet wird eine Zahl mit Dezimalkomma und ohne Tausenderpunkte, etwa 1234,5." << "4.5";
        QTest::newRow("real with points refused whole") << "r" << "1.2.3" << "'1.2.3' ist kein gültiger Wert für das Feld 'r': erwartet wird eine Zahl mit Dezimalkomma und ohne Tausenderpunkte, etwa 1234,5." << "4.5";
        // Well formed, but a double ends near 1.8e308, so the box speaks of the range and not of
        // the notation.
        QTest::newRow("real out of range") << "r" << "1e999" << "'1e999' ist kein gültiger Wert für das Feld 'r': die Zahl liegt außerhalb des darstellbaren Bereichs." << "4.5";
        QTest::newRow("boolean word") << "b" << "nein" << "" << "0";
        QTest::newRow("boolean malformed") << "b" << "vielleicht" << "'vielleicht' ist kein gültiger Boolescher Wert für das Feld 'b'." << "1";
        QTest::newRow("date German") << "d" << "31.12.2024" << "" << "2024-12-31";
        // February 2024 has 29 days. The date must be refused, not carried over into March.
        QTest::newRow("date impossible") << "d" << "2024-02-30" << "'2024-02-30' ist kein gültiges Datum für das Feld 'd'." << "2024-01-02";
        QTest::newRow("time out of range") << "t" << "25:00" << "'25:00' ist keine gültige Uhrzeit für das Feld 't'." << "10:00:00";
        QTest::newRow("datetime malformed") << "dt" << "gestern" << "'gestern' ist kein gültiger Datums- und Zeitwert für das Feld 'dt'." << "2024-01-02 10:00:00";
        QTest::newRow("memo long") << "m" << QString(5000, QLatin1Char('m')) << "" << QString(5000, QLatin1Char('m'));
        // Emptying an edit means NULL, as the rows for s and si show, and req is the one column
        // declared NOT NULL.
        QTest::newRow("required empty") << "req" << "" << "Feld 'req' muss einen Wert haben." << "x";
    }

    void everyFieldKind()
    {
        QFETCH(QString, field);
        QFETCH(QString, input);
        QFETCH(QString, box);
        QFETCH(QString, stored);
        TableFixture fixture;
        const QString file = fixture.path(QStringLiteral("arten.db"));
        TableFixture::exec(file, QString::fromLatin1(Schema));
        TApplication application;
        // Set up before the editor, so that boxes shown while the table opens would be recorded
        // too.
        BoxRecorder boxes(application);
        Editor editor(fixture.root());
        TDBEdit *edit = editor.edit(field);
        edit->selectAll();
        // Typing an empty text would send no key at all and leave the record unedited, so the
        // selected text is deleted instead.
        if (input.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            type(edit, input);
        // The keys alone must have put the table into edit state; the test never calls Edit.
        QCOMPARE(editor.table.State(), dsEdit);
        editor.post();

        QStringList texts;
        for (const TMessageBoxRequest &request : boxes.boxes)
            texts << request.Text;
        // Compares the whole list, so a second box for the same refusal fails the row as well.
        QCOMPARE(texts, box.isEmpty() ? QStringList() : QStringList{box});
        QCOMPARE(editor.table.State(), box.isEmpty() ? dsBrowse : dsEdit);
        // After a refusal the edit still shows what was typed, as far as its length limit let it
        // in, so the user can correct it.
        if (!box.isEmpty())
            QCOMPARE(edit->text(), input.left(edit->maxLength()));
        QCOMPARE(TableFixture::read(file, QStringLiteral("SELECT ifnull(%1, 'NULL') FROM arten").arg(field)), stored);
    }

    // A value longer than its field, stored by another program, is shown whole; an edit that
    // leaves it too long is refused at the post, never cut; other fields post around it.
    void storedValueLongerThanItsField()
    {
        TableFixture fixture;
        const QString file = fixture.path(QStringLiteral("arten.db"));
        // SQLite does not enforce the 5 in VARCHAR(5), so all fourteen characters are stored.
        TableFixture::exec(file, QString::fromLatin1(Schema) + "UPDATE arten SET s = 'Annabellamaria';");
        TApplication application;
        BoxRecorder boxes(application);
        Editor editor(fixture.root());
        TDBEdit *edit = editor.edit(QStringLiteral("s"));
        QCOMPARE(edit->text(), QStringLiteral("Annabellamaria"));

        TDBEdit *other = editor.edit(QStringLiteral("i"));
        other->selectAll();
        QTest::keyClicks(other, QStringLiteral("7"));
        editor.post();
        QVERIFY(boxes.boxes.empty());
        // The integer went from 2 to 7, and the long text beside it came through the post uncut.
        QCOMPARE(TableFixture::read(file, QStringLiteral("SELECT s || i FROM arten")), QStringLiteral("Annabellamaria7"));

        // Deleting the first letter leaves thirteen characters. The x makes fourteen again and the
        // y finds no room: the edit allows the length of the stored value, not just the field's
        // five.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClicks(edit, QStringLiteral("xy"));
        QCOMPARE(edit->text(), QStringLiteral("nnabellamariax"));
        editor.post();
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].Text, QStringLiteral("Der Text ist zu lang für das Feld 's' (höchstens 5 Zeichen)."));
        QCOMPARE(editor.table.State(), dsEdit);
        QCOMPARE(TableFixture::read(file, QStringLiteral("SELECT s FROM arten")), QStringLiteral("Annabellamaria"));
    }

    // A stored date-time is wall-clock text: the hour that the local clock skips is a value too.
    void dateTimeInTheDaylightSavingGap()
    {
        // Restores the time zone in its destructor, because a failing QVERIFY or QCOMPARE returns
        // from the test at once.
        struct Zone
        {
            // Initialized before the constructor's body runs, so it holds the value from before
            // the change.
            QByteArray before = qgetenv("TZ");
            Zone()
            {
                qputenv("TZ", "Europe/Berlin");
                tzset();
            }
            ~Zone()
            {
                // A null array means that the variable was not set, which differs from set but
                // empty.
                if (before.isNull())
                    qunsetenv("TZ");
                else
                    qputenv("TZ", before);
                tzset();
            }
        } zone;
        TableFixture fixture;
        const QString file = fixture.path(QStringLiteral("arten.db"));
        TableFixture::exec(file, QString::fromLatin1(Schema));
        {
            // The inner block ends the editor and its table before the file is read.
            TApplication application;
            BoxRecorder boxes(application);
            Editor editor(fixture.root());
            TDBEdit *edit = editor.edit(QStringLiteral("dt"));
            edit->selectAll();
            // Berlin's clocks went from 2:00 straight to 3:00 that night. A conversion by way of
            // local time could not keep 2:30.
            QTest::keyClicks(edit, QStringLiteral("28.3.2021 2:30"));
            editor.post();
            QVERIFY(boxes.boxes.empty());
        }
        QCOMPARE(TableFixture::read(file, QStringLiteral("SELECT dt FROM arten")), QStringLiteral("2021-03-28 02:30:00"));
    }

    // A paste past the field's size into a memo is taken back whole, at once.
    void overlongPasteIntoAMemo()
    {
        TableFixture fixture;
        TableFixture::exec(fixture.path(QStringLiteral("arten.db")), QString::fromLatin1(Schema));
        TApplication application;
        BoxRecorder boxes(application);
        Editor editor(fixture.root());
        // Declared after the editor, so it is gone before the window and the data source it uses.
        TDBMemo memo(&editor.window);
        memo.SetDataSource(&editor.source);
        memo.SetDataField(QStringLiteral("s"));
        QCOMPARE(memo.toPlainText(), QStringLiteral("abc"));
        memo.moveCursor(QTextCursor::End);
        // Unlike typing into the edit, which keeps the first five characters, none of this paste
        // stays.
        memo.insertPlainText(QString(100000, QLatin1Char('x')));
        QCOMPARE(memo.toPlainText(), QStringLiteral("abc"));
        // Two characters fit exactly beside abc, which shows that the memo takes text again after
        // the refusal.
        memo.insertPlainText(QStringLiteral("de"));
        QCOMPARE(memo.toPlainText(), QStringLiteral("abcde"));
        QCOMPARE(editor.table.State(), dsEdit);
        QVERIFY(boxes.boxes.empty());
    }

    // A post that the disk cannot hold fails with the engine's box; the file keeps what it had.
    void fullDisk()
    {
        TableFixture fixture;
        // Room enough for the small table, but not for the memo of 200000 characters below.
        SmallDisk disk(fixture.path(QStringLiteral("klein")), "size=32k");
        SKIP_UNLESS_MOUNTED(disk);
        const QString dir = fixture.path(QStringLiteral("klein"));
        const QString file = QDir(dir).filePath(QStringLiteral("arten.db"));
        TableFixture::exec(file, QString::fromLatin1(Schema));
        TApplication application;
        BoxRecorder boxes(application);
        Editor editor(dir);
        TDBEdit *memo = editor.edit(QStringLiteral("m"));
        memo->selectAll();
        memo->setText(QString(200000, QLatin1Char('x')));
        // setText does not emit textEdited, which Qt keeps for edits by the user, so the test
        // emits it to make the change count as one.
        emit memo->textEdited(memo->text());
        editor.post();
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        // The box names the file as the drive path and as the native path. Only its beginning is
        // compared.
        QVERIFY2(boxes.boxes[0].Text.startsWith(
                     QStringLiteral("Der Datenträger der Datei 'c:\\klein\\arten.db' (%1) ist voll (database or disk is full)")
                         .arg(file)),
                 qPrintable(boxes.boxes[0].Text));
        QCOMPARE(editor.table.State(), dsEdit);
        editor.table.Close();
        // The old value alone would not show damage elsewhere in the file; SQLite answers ok only
        // if it finds none.
        QCOMPARE(TableFixture::read(file, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        QCOMPARE(TableFixture::read(file, QStringLiteral("SELECT m FROM arten")), QStringLiteral("memo"));
    }

    // A table on a read-only file system cannot be modified: the editor offers no editing, and a
    // statement that writes gets the engine's box.
    void readOnlyFileSystem()
    {
        TableFixture fixture;
        SmallDisk disk(fixture.path(QStringLiteral("nurlesen")), "size=256k");
        SKIP_UNLESS_MOUNTED(disk);
        const QString dir = fixture.path(QStringLiteral("nurlesen"));
        const QString file = QDir(dir).filePath(QStringLiteral("arten.db"));
        TableFixture::exec(file, QString::fromLatin1(Schema));
        // Comes after the table is written, which needs a writable disk, and before the editor
        // opens it.
        QVERIFY(disk.makeReadOnly());
        TApplication application;
        BoxRecorder boxes(application);
        Editor editor(dir);
        QVERIFY(!editor.table.CanModify());
        QVERIFY(editor.edit(QStringLiteral("s"))->isReadOnly());
        QVERIFY(!editor.navigator.Button(TDBNavigator::nbEdit)->isEnabled());
        QVERIFY(!editor.navigator.Button(TDBNavigator::nbInsert)->isEnabled());
        QCOMPARE(editor.edit(QStringLiteral("s"))->text(), QStringLiteral("abc"));

        // The controls offer no way to write here, so a query takes the statement to the engine
        // directly.
        TQuery update;
        update.SetDatabaseName(dir);
        update.SetSQL({QStringLiteral("UPDATE arten.db SET s = 'neu'")});
        QString failure;
        // Called without a control in between, ExecSQL throws. If it did not, failure would stay
        // empty and the comparison below would fail.
        try {
            update.ExecSQL();
        } catch (const EDBEngineError &error) {
            failure = error.Message();
        }
        QCOMPARE(failure, QStringLiteral("Die Datei 'c:\\nurlesen\\arten.db' (%1) ist schreibgeschützt (attempt to write a "
                                         "readonly database)")
                              .arg(file));
        QCOMPARE(TableFixture::read(file, QStringLiteral("SELECT s FROM arten")), QStringLiteral("abc"));
    }
};

PLATFORM_TEST_MAIN(tst_BadInput)
#include "tst_badinput.moc"
