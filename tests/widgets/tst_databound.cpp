// The data-bound controls as a person works them, on table files and on a server alike: typing
// goes where the person put the cursor, the navigator knows the end of the data again whenever the
// data may have changed, and numbers are shown, typed and copied as a German desk writes them.
#include "BackendDatabase.h"
#include "BoxRecorder.h"
#include "files/Session.h"
#include "PlatformTestMain.h"
#include "TApplication.h"
#include "TDBEdit.h"
#include "TDBGrid.h"
#include "TDBMemo.h"
#include "TDBNavigator.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const char *const Persons =
    "CREATE TABLE namen (\"Nr\" %KEY%, \"Vorname\" VARCHAR(20), \"Famname\" VARCHAR(25), "
    "\"Gehalt\" NUMERIC(12,2), \"Satz\" DOUBLE PRECISION, \"Eigenschaften\" TEXT);"
    "INSERT INTO namen VALUES (1, 'Anna', 'Becker', 1200.5, 300, 'Liest gern Krimis.\nSpielt Cello.');"
    "INSERT INTO namen VALUES (2, 'Bernd', 'Schulz-Neu', -0.25, 0.125, NULL);"
    "INSERT INTO namen VALUES (3, 'Clara', 'Weber', NULL, NULL, 'zwei\nZeilen');";

// A small window as the record editor is made, on the persons table of a database of either kind:
// a navigator, edits and a memo, and a grid beside them.
struct Desk
{
    explicit Desk(bool server)
        : db(server)
    {
        db.make(QStringLiteral("namen"), QLatin1String(Persons));
        table = db.open(QStringLiteral("namen"));
        source.SetDataSet(table.get());
        auto *layout = new QVBoxLayout(&window);
        navigator = new TDBNavigator(&window);
        navigator->setObjectName(QStringLiteral("DBNavigator"));
        navigator->setFixedSize(240, 25);
        navigator->SetDataSource(&source);
        layout->addWidget(navigator);
        for (const char *name : {"Vorname", "Famname", "Gehalt", "Satz"}) {
            auto *edit = new TDBEdit(&window);
            edit->setObjectName(QLatin1String(name));
            edit->SetDataSource(&source);
            edit->SetDataField(QLatin1String(name));
            layout->addWidget(edit);
        }
        memo = new TDBMemo(&window);
        memo->setObjectName(QStringLiteral("Eigenschaften"));
        memo->SetDataSource(&source);
        memo->SetDataField(QStringLiteral("Eigenschaften"));
        layout->addWidget(memo);
        grid = new TDBGrid(&window);
        grid->SetDataSource(&source);
        layout->addWidget(grid);
        window.resize(500, 400);
        window.show();
        window.activateWindow();
    }

    TDBEdit *edit(const QString &field) const { return window.findChild<TDBEdit *>(field); }
    QWidget *control(const QString &field) const
    {
        return field == QLatin1String("Eigenschaften") ? static_cast<QWidget *>(memo) : edit(field);
    }
    void press(TDBNavigator::TNavigateBtn button) const { navigator->Button(button)->click(); }
    // The buttons' enabled state, left to right, as 0 and 1.
    QString buttons() const
    {
        QString state;
        for (int i = 0; i < TDBNavigator::ButtonCount; ++i)
            state += navigator->Button(TDBNavigator::TNavigateBtn(i))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return state;
    }

    BackendDatabase db;
    std::unique_ptr<TTable> table;
    TDataSource source;
    QWidget window;
    TDBNavigator *navigator = nullptr;
    TDBMemo *memo = nullptr;
    TDBGrid *grid = nullptr;
};

// A click of the mouse just before character position of an edit or a memo, as a person clicks
// into a text.
void clickAt(QWidget *control, int position)
{
    if (auto *memo = qobject_cast<QPlainTextEdit *>(control)) {
        QTextCursor cursor(memo->document());
        cursor.setPosition(position);
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, memo->cursorRect(cursor).center());
        return;
    }
    auto *edit = qobject_cast<QLineEdit *>(control);
    const int y = edit->height() / 2;
    for (int x = 0; x < edit->width(); ++x) {
        if (edit->cursorPositionAt(QPoint(x, y)) == position) {
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(x, y));
            return;
        }
    }
    QFAIL("no point of the edit puts the cursor there");
}

// Runs what a person does in a control, written as steps: "click:N" (before character N, "end" for
// after the last), "key:Home", "key:End", "key:Enter", "shift:N" (N characters selected to the right),
// "undo" (Ctrl+Z) and "type:TEXT".
void work(QWidget *control, const QString &steps)
{
    for (const QString &step : steps.split(QLatin1Char(' '))) {
        const QString what = step.section(QLatin1Char(':'), 0, 0);
        const QString argument = step.section(QLatin1Char(':'), 1);
        if (what == QLatin1String("click")) {
            const int length = int(qobject_cast<QPlainTextEdit *>(control)
                                       ? qobject_cast<QPlainTextEdit *>(control)->toPlainText().size()
                                       : qobject_cast<QLineEdit *>(control)->text().size());
            clickAt(control, argument == QLatin1String("end") ? length : argument.toInt());
        } else if (what == QLatin1String("key")) {
            const Qt::Key key = argument == QLatin1String("Home") ? Qt::Key_Home
                                : argument == QLatin1String("End") ? Qt::Key_End
                                                                   : Qt::Key_Return;
            QTest::keyClick(control, key);
        } else if (what == QLatin1String("shift")) {
            for (int i = 0; i < argument.toInt(); ++i)
                QTest::keyClick(control, Qt::Key_Right, Qt::ShiftModifier);
        } else if (what == QLatin1String("undo")) {
            QTest::keyClick(control, Qt::Key_Z, Qt::ControlModifier);
        } else if (what == QLatin1String("type")) {
            QTest::keyClicks(control, argument);
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
}

QString shown(QWidget *control)
{
    if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
        return memo->toPlainText();
    return qobject_cast<QLineEdit *>(control)->text();
}

} // namespace

class tst_DataBound : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_application = std::make_unique<TApplication>();
        m_boxes = std::make_unique<BoxRecorder>(*m_application);
    }

    void cleanup()
    {
        m_boxes.reset();
        m_application.reset();
        // What the data sets let go of is let go of on the engine's thread first.
        AwaitEngineAtRest();
        engine::Session::shutdownIfIdle();
    }

    // A value with a line longer than a control shows (32768 UTF-16 units) shows its start, cut
    // between two characters as a person sees them and marked with "…", read-only; Ctrl+C copies
    // the whole value, and a post of another field keeps it.
    void aLineTooLongToShowIsCutBetweenCharacters_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("around"); // the characters at the cut, after 32766 'a'
        QTest::addColumn<QString>("aroundSql");
        QTest::addColumn<int>("kept"); // of them, the units shown before "…"
        QTest::newRow("an accent after its letter") << "Vorname" << QStringLiteral("be\u0301c") << "'b' || char(101, 769, 99)" << 1;
        QTest::newRow("an emoji") << "Vorname" << QStringLiteral("b\U0001F600c") << "'b' || char(128512, 99)" << 1;
        QTest::newRow("a flag") << "Eigenschaften" << QStringLiteral("\U0001F1E9\U0001F1EAc") << "char(127465, 127466, 99)" << 0;
        QTest::newRow("plain letters") << "Eigenschaften" << QStringLiteral("bcd") << "'bcd'" << 2;
    }
    void aLineTooLongToShowIsCutBetweenCharacters()
    {
        QFETCH(QString, field);
        QFETCH(QString, around);
        QFETCH(QString, aroundSql);
        QFETCH(int, kept);
        Desk desk(false);
        const QString value = QString(32766, QLatin1Char('a')) + around + QString(100, QLatin1Char('z'));
        // Stored by another program, past the field's size.
        desk.db.run(QStringLiteral("namen"), QStringLiteral("UPDATE namen SET \"%1\" = printf('%.*c', 32766, 'a') || %2 || "
                                                            "printf('%.*c', 100, 'z') WHERE \"Nr\" = 1")
                                                 .arg(field, aroundSql));
        desk.table->Refresh();
        QWidget *control = desk.control(field);
        const QString shown = field == QLatin1String("Vorname") ? desk.edit(field)->text() : desk.memo->toPlainText();
        QCOMPARE(shown, value.left(32766 + kept) + QChar(0x2026));
        QVERIFY(control->property("readOnly").toBool());
        QGuiApplication::clipboard()->clear();
        control->setFocus();
        QTest::keyClick(control, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), value);
        desk.table->Edit();
        desk.table->FieldByName(QStringLiteral("Famname"))->SetAsString(QStringLiteral("Neu"));
        desk.table->Post();
        QCOMPARE(desk.db.read(QStringLiteral("namen"), QStringLiteral("SELECT length(\"%1\") FROM namen WHERE \"Nr\" = 1").arg(field)),
                 QString::number(value.size() - (around.size() - QStringView(around).toUcs4().size())));
    }

    // A person clicks into a browsed record's text and types: the keys go where the cursor is,
    // the first one as much as the rest, and the post stores what the control shows.
    void typingGoesWhereTheCursorIs_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("stored");
        const struct
        {
            const char *name;
            const char *field;
            const char *steps;
            const char *stored;
        } cases[] = {
            {"edit, click at the start", "Famname", "click:0 type:AB", "ABBecker"},
            {"edit, click in the middle", "Famname", "click:3 type:AB", "BecABker"},
            {"edit, Home", "Famname", "click:4 key:Home type:AB", "ABBecker"},
            {"edit, End, Ctrl+Z after the first key", "Famname", "click:2 key:End type:A undo type:B", "BeckerB"},
            {"edit, a selection replaced", "Famname", "click:1 shift:3 type:XY", "BXYer"},
            {"memo, click at the end of the first line", "Eigenschaften", "click:18 type:XYZ",
             "Liest gern Krimis.XYZ\nSpielt Cello."},
            {"memo, click at the start", "Eigenschaften", "click:0 type:AB", "ABLiest gern Krimis.\nSpielt Cello."},
            {"memo, click at the end", "Eigenschaften", "click:end type:AB", "Liest gern Krimis.\nSpielt Cello.AB"},
            {"memo, End of the second line", "Eigenschaften", "click:20 key:End type:AB",
             "Liest gern Krimis.\nSpielt Cello.AB"},
            {"memo, a new line in the middle", "Eigenschaften", "click:10 key:Enter type:X",
             "Liest gern\nX Krimis.\nSpielt Cello."},
            {"memo, a selection replaced", "Eigenschaften", "click:6 shift:4 type:nie",
             "Liest nie Krimis.\nSpielt Cello."},
            {"memo, Ctrl+Z after the first key", "Eigenschaften", "click:5 type:X undo type:Y",
             "LiestY gern Krimis.\nSpielt Cello."},
        };
        for (const bool server : {false, true}) {
            for (const auto &row : cases) {
                QTest::addRow("%s: %s", server ? "server" : "table file", row.name)
                    << server << QString::fromLatin1(row.field) << QString::fromLatin1(row.steps)
                    << QString::fromLatin1(row.stored);
            }
        }
    }
    void typingGoesWhereTheCursorIs()
    {
        QFETCH(bool, server);
        QFETCH(QString, field);
        QFETCH(QString, steps);
        QFETCH(QString, stored);
        Desk desk(server);
        QVERIFY(QTest::qWaitForWindowActive(&desk.window));
        QWidget *control = desk.control(field);
        work(control, steps);
        QCOMPARE(shown(control), stored);
        QCOMPARE(desk.table->State(), dsEdit);
        QTest::keyClick(control, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(desk.table->State(), dsBrowse);
        QVERIFY(m_boxes->boxes.empty());
        QCOMPARE(desk.db.read(QStringLiteral("namen"), QStringLiteral("SELECT \"%1\" FROM namen WHERE \"Nr\" = 1").arg(field)),
                 stored);
        QCOMPARE(shown(control), stored);
    }

    // A paste goes in on one line and as far as the field's size lets it, as in any edit of a
    // limited length, cut between characters as a person sees them; Ctrl+Z takes it back whole.
    void pasteCutAtTheFieldsSize_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("shown");
        const QString cello = QStringLiteral("Spielt Cello im Stadtorchester.");
        // Vorname "Anna", twenty characters at most.
        QTest::newRow("at the end") << "click:end" << cello << "AnnaSpielt Cello im ";
        QTest::newRow("in the middle") << "click:2" << cello << "AnSpielt Cello im na";
        QTest::newRow("over the whole value") << "click:0 shift:4" << cello << "Spielt Cello im Stad";
        QTest::newRow("a field already full") << "click:end type:1234567890123456" << cello << "Anna1234567890123456";
        QTest::newRow("lines and tabs on one line") << "click:end" << "Zeile1\r\nZeile2\tTab" << "AnnaZeile1 Zeile2 Ta";
        QTest::newRow("a flag whole or not at all")
            << "click:end type:123456789012345" << QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA")
            << "Anna123456789012345";
        QTest::newRow("a letter with its accent whole")
            << "click:end type:12345678901234" << QStringLiteral("xe\u0301y") << "Anna12345678901234x";
    }
    void pasteCutAtTheFieldsSize()
    {
        QFETCH(QString, steps);
        QFETCH(QString, clipboard);
        QFETCH(QString, shown);
        Desk desk(false);
        QVERIFY(QTest::qWaitForWindowActive(&desk.window));
        TDBEdit *vorname = desk.edit(QStringLiteral("Vorname"));
        work(vorname, steps);
        const QString before = vorname->text();
        QGuiApplication::clipboard()->setText(clipboard);
        QTest::keyClick(vorname, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(vorname->text(), shown);
        QCOMPARE(desk.table->State(), shown == QLatin1String("Anna") ? dsBrowse : dsEdit);
        if (shown != before) {
            QTest::keySequence(vorname, QKeySequence::Undo);
            QCOMPARE(vorname->text(), before);
            QTest::keySequence(vorname, QKeySequence::Redo);
            QCOMPARE(vorname->text(), shown);
        }
        QTest::keyClick(vorname, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(m_boxes->boxes.empty());
        QCOMPARE(desk.db.read(QStringLiteral("namen"), QStringLiteral("SELECT \"Vorname\" FROM namen WHERE \"Nr\" = 1")), shown);
    }

    // A memo that another tool filled with characters a plain text edit shows alike (a
    // non-breaking space, a line separator, a tab): typing at its end stores them as they were,
    // with and without a typing limit.
    void typingKeepsTheOtherCharacters_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<int>("limit");
        for (const bool server : {false, true}) {
            const char *kind = server ? "server" : "table file";
            QTest::addRow("%s, no limit", kind) << server << 0;
            QTest::addRow("%s, a typing limit", kind) << server << 200;
        }
    }
    void typingKeepsTheOtherCharacters()
    {
        QFETCH(bool, server);
        QFETCH(int, limit);
        const QString value = QStringLiteral("Umsatz 10\u00a0000\u00a0\u20ac\u2028zweite Zeile\tmit Tab\nEnde");
        Desk desk(server);
        desk.db.run(QStringLiteral("namen"), QStringLiteral("UPDATE namen SET \"Eigenschaften\" = '%1' WHERE \"Nr\" = 1").arg(value));
        desk.table->Refresh();
        desk.memo->SetMaxLength(limit);
        QVERIFY(QTest::qWaitForWindowActive(&desk.window));
        work(desk.memo, QStringLiteral("click:end type:X"));
        QCOMPARE(desk.table->State(), dsEdit);
        desk.table->Post();
        QVERIFY(m_boxes->boxes.empty());
        QCOMPARE(desk.db.read(QStringLiteral("namen"), QStringLiteral("SELECT \"Eigenschaften\" FROM namen WHERE \"Nr\" = 1")),
                 value + QLatin1Char('X'));
    }

    // A value that comes while the person is in a control keeps the cursor where it stood, but
    // not a selection: the next key must not replace another record's text unseen.
    void movingOnKeepsTheCursorNotTheSelection()
    {
        Desk desk(false);
        QVERIFY(QTest::qWaitForWindowActive(&desk.window));
        TDBEdit *famname = desk.edit(QStringLiteral("Famname"));
        clickAt(famname, 2);
        QTest::keyClick(famname, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(famname->text(), QStringLiteral("Schulz-Neu"));
        QCOMPARE(famname->cursorPosition(), 2);
        famname->selectAll();
        QTest::keyClick(famname, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(famname->text(), QStringLiteral("Weber"));
        QVERIFY(!famname->hasSelectedText());
        QTest::keyClicks(famname, QStringLiteral("X"));
        QCOMPARE(famname->text().size(), 6);
        QCOMPARE(famname->text().remove(QLatin1Char('X')), QStringLiteral("Weber"));
    }

    // Whenever the records may have changed, the navigator's first, prior, next and last follow
    // the record's real place: records another program appends are reached by Next and Last, and
    // a record posted behind the last is the last.
    void navigatorFollowsTheEndOfTheData_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<QStringList>("reached");
        for (const bool server : {false, true}) {
            const char *kind = server ? "server" : "table file";
            // On the last record, another program appends one: followed, or seen on Refresh.
            QTest::addRow("%s: appended behind the last, followed", kind)
                << server << "last, append" << "1111111001" << QStringList{"Dora", "Dora"};
            QTest::addRow("%s: appended behind the last, Refresh", kind)
                << server << "last, append, refresh" << "1111111001" << QStringList{"Dora", "Dora"};
            // On the second record (reached by Next, so not known to be the last), another program
            // deletes the third.
            QTest::addRow("%s: the last deleted behind the record, followed", kind)
                << server << "second, delete last" << "1100111001" << QStringList{"Bernd", "Bernd"};
            QTest::addRow("%s: posted behind the last", kind)
                << server << "insert, post" << "1100111001" << QStringList{"Neu", "Neu"};
            QTest::addRow("%s: the last record deleted here", kind)
                << server << "last, delete" << "1100111001" << QStringList{"Bernd", "Bernd"};
        }
    }
    void navigatorFollowsTheEndOfTheData()
    {
        QFETCH(bool, server);
        QFETCH(QString, change);
        QFETCH(QString, buttons);
        QFETCH(QStringList, reached);
        Desk desk(server);
        QVERIFY(QTest::qWaitForWindowActive(&desk.window));
        for (const QString &step : change.split(QStringLiteral(", "))) {
            if (step == QLatin1String("last")) {
                desk.press(TDBNavigator::nbLast);
            } else if (step == QLatin1String("second")) {
                desk.press(TDBNavigator::nbNext);
            } else if (step == QLatin1String("append")) {
                desk.db.run(QStringLiteral("namen"), QStringLiteral("INSERT INTO namen VALUES (4, 'Dora', 'Fink', NULL, NULL, NULL)"));
            } else if (step == QLatin1String("delete last")) {
                desk.db.run(QStringLiteral("namen"), QStringLiteral("DELETE FROM namen WHERE \"Nr\" = 3"));
            } else if (step == QLatin1String("refresh")) {
                desk.press(TDBNavigator::nbRefresh);
            } else if (step == QLatin1String("insert")) {
                desk.press(TDBNavigator::nbInsert);
                desk.edit(QStringLiteral("Vorname"))->setFocus();
                QTest::keyClicks(desk.edit(QStringLiteral("Vorname")), QStringLiteral("Neu"));
            } else if (step == QLatin1String("post")) {
                desk.press(TDBNavigator::nbPost);
            } else if (step == QLatin1String("delete")) {
                desk.press(TDBNavigator::nbDelete);
            }
        }
        // A change made elsewhere shows once it is followed (twice a second for a file, every
        // two seconds on a server).
        QTRY_COMPARE_WITH_TIMEOUT(desk.buttons(), buttons, 8000);
        QVERIFY(m_boxes->boxes.size() == (change.endsWith(QLatin1String("delete")) ? 1u : 0u));
        // What the buttons promise they keep: Next and Last reach the record they say is there
        // (a disabled button takes no click).
        desk.press(TDBNavigator::nbNext);
        QCOMPARE(desk.edit(QStringLiteral("Vorname"))->text(), reached[0]);
        desk.press(TDBNavigator::nbFirst);
        desk.press(TDBNavigator::nbLast);
        QCOMPARE(desk.edit(QStringLiteral("Vorname"))->text(), reached[1]);
    }

    // Reals and decimals show with a decimal comma in fields and grids, and Ctrl+C copies them
    // as shown; typing keeps every key, and a number with a point is refused with one box, the
    // record left in edit state and nothing stored.
    void numbersAtTheDesk_data() { addBackends(); }
    void numbersAtTheDesk()
    {
        QFETCH(bool, server);
        Desk desk(server);
        QVERIFY(QTest::qWaitForWindowActive(&desk.window));
        const QString betrag = server ? QStringLiteral("1200,50") : QStringLiteral("1200,5");
        QCOMPARE(desk.edit(QStringLiteral("Gehalt"))->text(), betrag);
        QCOMPARE(desk.edit(QStringLiteral("Satz"))->text(), QStringLiteral("300,0"));
        const QAbstractItemModel *rows = desk.grid->model();
        QCOMPARE(rows->index(0, 3).data().toString(), betrag);
        QCOMPARE(rows->index(0, 4).data().toString(), QStringLiteral("300,0"));
        QCOMPARE(rows->index(1, 3).data().toString(), QStringLiteral("-0,25"));
        QCOMPARE(rows->index(1, 4).data().toString(), QStringLiteral("0,125"));
        desk.grid->setFocus();
        QTest::keyClick(desk.grid, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(desk.grid, Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY2(copied.contains(QStringLiteral("\tBecker\t%1\t300,0\t").arg(betrag)), qPrintable(copied));
        QVERIFY2(copied.contains(QStringLiteral("\tSchulz-Neu\t-0,25\t0,125\t")), qPrintable(copied));

        TDBEdit *satz = desk.edit(QStringLiteral("Satz"));
        satz->setFocus();
        satz->selectAll();
        QTest::keyClicks(satz, QStringLiteral("1.234,5"));
        QCOMPARE(satz->text(), QStringLiteral("1.234,5"));
        QTest::keyClick(satz, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(m_boxes->boxes.size(), std::size_t(1));
        QCOMPARE(m_boxes->boxes[0].Text, QStringLiteral("'1.234,5' ist kein gültiger Wert für das Feld 'Satz': erwartet "
                                                        "wird eine Zahl mit Dezimalkomma und ohne Tausenderpunkte, etwa 1234,5."));
        QCOMPARE(desk.table->State(), dsEdit);
        QCOMPARE(desk.db.read(QStringLiteral("namen"), QStringLiteral("SELECT \"Satz\" * 2 FROM namen WHERE \"Nr\" = 1")),
                 server ? QStringLiteral("600") : QStringLiteral("600.0"));
        satz->selectAll();
        QTest::keyClicks(satz, QStringLiteral("1234,5"));
        QTest::keyClick(satz, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(desk.table->State(), dsBrowse);
        QCOMPARE(desk.db.read(QStringLiteral("namen"), QStringLiteral("SELECT \"Satz\" * 2 FROM namen WHERE \"Nr\" = 1")),
                 server ? QStringLiteral("2469") : QStringLiteral("2469.0"));
        QCOMPARE(satz->text(), QStringLiteral("1234,5"));
    }

private:
    std::unique_ptr<TApplication> m_application;
    std::unique_ptr<BoxRecorder> m_boxes;
};

PLATFORM_TEST_MAIN(tst_DataBound)
#include "tst_databound.moc"
