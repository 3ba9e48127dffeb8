// datbrowser's start-up, record editor and hidden grid window, under the offscreen platform, on
// sample tables made in a temporary drive C:. The query window is created as at every start-up.
#include "BoxRecorder.h"
#include "ClientWindows.h"
#include "Dat_u2.h"
#include "Dat_u3.h"
#include "Dat_u4.h"
#include "DataSetChecks.h"
#include "files/Session.h"
#include "PlatformTestMain.h"
#include "SampleTables.h"
#include "TableFixture.h"
#include "TApplication.h"
#include "TDBEdit.h"
#include "TDBGrid.h"
#include "TDBMemo.h"
#include "TDBNavigator.h"
#include "TPanel.h"
#include "TScrollBox.h"
#include "TSpeedButton.h"
#include "Waits.h"

#include <QMessageBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

// Builds one character per navigator button in enum order (first, prior, next, last, insert,
// delete, edit, post, cancel, refresh), '1' for enabled and '0' for disabled. "0011111001"
// therefore means that first, prior, post and cancel are off. Form2 must exist, so call it only
// after createWindows().
QString navigatorState()
{
    auto *navigator = Form2->findChild<TDBNavigator *>(QStringLiteral("DBNavigator"));
    QString state;
    for (int i = 0; i < TDBNavigator::ButtonCount; ++i)
        state += navigator->Button(TDBNavigator::TNavigateBtn(i))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return state;
}

// Types text into a control of the record editor the way a person does: focus, select, type.
TDBEdit *retype(const char *name, const QString &text)
{
    auto *edit = control<TDBEdit>(Form2, name);
    edit->setFocus();
    // Selecting first makes the keys replace the value: typing "-" over "34" gives "-", not the
    // old digits with a sign added. The text is left unposted; the caller decides what ends the
    // edit.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    return edit;
}

// Goes through click(), which does nothing on a disabled button and sends no mouse events. Tests
// that need a button held down use QTest::mousePress instead.
void press(TDBNavigator::TNavigateBtn button)
{
    control<TDBNavigator>(Form2, "DBNavigator")->Button(button)->click();
}

} // namespace

// Each test, and each row of a data-driven test, runs between its own init() and cleanup(), so it
// starts from fresh sample files and a new application object. The windows are reached through the
// globals Form2 (record editor), Form3 (grid) and Form4 (query), which are usable once the test
// has called createWindows(). Results are checked twice where it matters: in the controls, and in
// the table file through TableFixture::read.
class tst_RecordEditor : public QObject
{
    Q_OBJECT

private slots:
    // Stops short of creating the windows. A test can first remove, replace or fill the persons
    // table, or make the engine fail, and then call createWindows() to see how start-up copes.
    void init()
    {
        m_fixture = std::make_unique<TableFixture>();
        const QString database = m_fixture->dir(QStringLiteral("quenbrix/kelmor/database"));
        // The path is kept because tests change the file behind the program's back and read it
        // again to see what was really written.
        m_persons = QDir(database).filePath("namen.db");
        sampletables::makePersons(database.toStdString());
        sampletables::makeWords(m_fixture->dir(QStringLiteral("quenbrix/kelmor/tarvelon")).toStdString());
        m_application = std::make_unique<TApplication>();
        // From here on message boxes are recorded in m_boxes->boxes instead of waiting for a
        // person, so a test can count them and compare their texts.
        m_boxes = std::make_unique<BoxRecorder>(*m_application);
    }

    // Takes things down in the reverse order of init(): the recorder refers to the application,
    // and the table files must outlast the engine that has them open. It also runs after a failed
    // test, and after tests that have already reset the recorder or the application; resetting an
    // empty pointer does nothing.
    void cleanup()
    {
        m_boxes.reset();
        m_application.reset();
        AwaitEngineAtRest();
        // The failure switch is static and so outlives the test. Left on by
        // startUpWithoutTheEngine(), it would make the start-up of the following tests fail too.
        engine::Session::setStartFailure(false);
        engine::Session::shutdownIfIdle();
        m_fixture.reset();
    }

    // The normal case: no box, the first record in the controls, the record editor as main window
    // and the grid window created but hidden.
    void startUpWithAllTables()
    {
        createWindows();
        QVERIFY(m_boxes->boxes.empty());
        QCOMPARE(m_application->MainForm(), Form2);
        QCOMPARE(Form2->Caption(), QStringLiteral("Brovent-Datenbank"));
        QCOMPARE(control<TDBEdit>(Form2, "EditVorname")->text(), QStringLiteral("Anna"));
        QCOMPARE(control<TDBEdit>(Form2, "EditFamname")->text(), QStringLiteral("Becker"));
        QCOMPARE(control<TDBEdit>(Form2, "EditAlter")->text(), QStringLiteral("34"));
        QCOMPARE(control<TDBMemo>(Form2, "MemoEigenschaften")->toPlainText(),
                 QStringLiteral("Liest gern Krimis.\nSpielt Cello im Stadtorchester."));
        // At the first record nothing lies before it, so first and prior are off; with no edit
        // under way, post and cancel are off as well.
        QCOMPARE(navigatorState(), QStringLiteral("0011111001"));
        QVERIFY(!Form3->isVisible());
        // The hidden grid counts nothing until it is shown, not even when Qt's view asks it for
        // rows (as it does from its layout timer while a box is up).
        auto *grid = Form3->findChild<TDBGrid *>("DBGrid1");
        QAbstractItemModel *rows = grid->model();
        QCOMPARE(grid->RowCount(), 0);
        QVERIFY(!rows->canFetchMore(QModelIndex()));
        // Called although canFetchMore() has just said no: the model itself must refuse, since a
        // view may call fetchMore() whatever the answer was.
        rows->fetchMore(QModelIndex());
        QCOMPARE(grid->RowCount(), 0);
        QVERIFY(!Form3->Table1->Reading());
        Form3->Show();
        // Showing the window is what starts the count. The twelve sample records are all there
        // when Show() returns, whereas a large table is still being read at this point.
        QCOMPARE(grid->RowCount(), 12);
        QCOMPARE(Form3->findChild<TDBGrid *>("DBGrid1")->model()->headerData(2, Qt::Horizontal), QVariant("Alter"));
    }

    // A move button held over a value that its field refuses shows one box: the box ends the
    // press, and with it the button's repeat.
    void heldButtonOverARefusedValueShowsOneBox()
    {
        createWindows();
        Form2->Show();
        // Keyboard focus is given only to a control in an active window, so focus changes mean
        // nothing before this.
        QVERIFY(QTest::qWaitForWindowActive(Form2));
        retype("EditAlter", QStringLiteral("-"));
        QAbstractButton *next = control<TDBNavigator>(Form2, "DBNavigator")->Button(TDBNavigator::nbNext);
        QTest::mousePress(next, Qt::LeftButton);
        // Long enough for a held button to repeat several times: priorAndNextRepeatWhileHeld()
        // expects at least three moves within 900 ms. Without the end of the press, each repeat
        // would try the post again and add a box.
        QTest::qWait(1200);
        QTest::mouseRelease(next, Qt::LeftButton);
        // Lets events that are still queued after the release run, so that a late second box would
        // be counted.
        QTest::qWait(300);
        QCOMPARE(m_boxes->boxes.size(), std::size_t(1));
        QCOMPARE(m_boxes->boxes[0].Text, QStringLiteral("'-' ist kein gültiger Integerwert für das Feld 'Alter'."));
        // The refused value is neither posted nor thrown away; the record stays in edit for the
        // user to correct.
        QCOMPARE(Form2->Table1->State(), dsEdit);
    }

    // A refused value shows its box once: the box taking the focus does not check it again.
    void refusedValueShowsOneRealBox()
    {
        createWindows();
        Form2->Show();
        QVERIFY(QTest::qWaitForWindowActive(Form2));
        // Without a hook the application shows a real QMessageBox, which takes the focus from the
        // edit. That loss of focus is the point here, and the recorder cannot produce it.
        m_application->SetMessageBoxHook(nullptr);
        QStringList shown;
        QTimer answer;
        answer.setInterval(20);
        // The real box blocks inside press(), so it has to be answered from the timer, whose ticks
        // still run in the box's own event loop. A tick that finds no message box, or one without
        // buttons yet, just waits for the next.
        connect(&answer, &QTimer::timeout, this, [&shown] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box->buttons().isEmpty())
                return;
            // The text is taken before the click, because the click closes the box.
            shown << box->text();
            box->buttons().first()->click();
        });
        answer.start();
        retype("EditAlter", QStringLiteral("-"));
        press(TDBNavigator::nbPost);
        // Some fifteen more ticks of 20 ms, so that a second box would be noted and closed as
        // well, and the comparison would then show two texts.
        QTest::qWait(300);
        QCOMPARE(shown, QStringList{QStringLiteral("'-' ist kein gültiger Integerwert für das Feld 'Alter'.")});
    }

    // Another window taking the focus does not check the text: the query window comes up alone.
    void queryWindowOverARefusedValueShowsNoBox()
    {
        createWindows();
        Form2->Show();
        QVERIFY(QTest::qWaitForWindowActive(Form2));
        TDBEdit *alter = retype("EditAlter", QStringLiteral("-"));
        // The button brings up the query window, which takes the focus while "-" still stands in
        // the edit. The text must survive unchanged and unchecked; only a post or a move checks
        // it.
        Form2->findChild<TSpeedButton *>("SpeedButton1")->click();
        QVERIFY(QTest::qWaitForWindowActive(Form4));
        QTest::qWait(100);
        QVERIFY(m_boxes->boxes.empty());
        QCOMPARE(alter->text(), QStringLiteral("-"));
    }

    // A persons table without one of the fields: one box at the open, that control stays empty
    // and the others work.
    void personsTableWithoutAField()
    {
        // The file is replaced before createWindows(), while the program has no table open on it.
        // The new table has no "Alter" column but is otherwise usable, with one record.
        QFile::remove(m_persons);
        TableFixture::exec(m_persons, QStringLiteral("CREATE TABLE namen (Vorname VARCHAR(20), Famname VARCHAR(25), "
                                                     "Eigenschaften TEXT); INSERT INTO namen VALUES ('Anna', 'Becker', 'x');"));
        createWindows();
        QStringList texts;
        for (const TMessageBoxRequest &box : m_boxes->boxes)
            texts << box.Text;
        // The whole list is compared, not just its size, so a failure prints the texts of
        // unexpected boxes.
        QCOMPARE(texts, QStringList{QStringLiteral("Feld 'Alter' nicht gefunden.")});
        QCOMPARE(control<TDBEdit>(Form2, "EditVorname")->text(), QStringLiteral("Anna"));
        QCOMPARE(control<TDBEdit>(Form2, "EditFamname")->text(), QStringLiteral("Becker"));
        QCOMPARE(control<TDBEdit>(Form2, "EditAlter")->text(), QString());
    }

    // Sizes at start-up, after a resize and on first show. The numbers depend on each other:
    // Panel2 gets the height that Panel1 leaves (245 - 41 = 204), and the scroll box keeps a
    // margin of 6 on each side of it (349 - 12 = 337, 204 - 12 = 192).
    void layout()
    {
        createWindows();
        QCOMPARE(Form2->size(), QSize(349, 245));
        QCOMPARE(control<TPanel>(Form2, "Panel1")->geometry(), QRect(0, 0, 349, 41));
        QCOMPARE(control<TPanel>(Form2, "Panel2")->geometry(), QRect(0, 41, 349, 204));
        QCOMPARE(control<QWidget>(Form2, "ScrollBox")->geometry(), QRect(6, 6, 337, 192));
        QCOMPARE(control<TSpeedButton>(Form2, "SpeedButton2")->geometry(), QRect(312, 8, 25, 25));
        QCOMPARE(control<TSpeedButton>(Form2, "SpeedButton2")->focusPolicy(), Qt::NoFocus);
        QCOMPARE(control<TDBEdit>(Form2, "EditAlter")->geometry(), QRect(92, 50, 50, 21));
        // The edit is a child of the scroll box's inner widget, so its geometry above is relative
        // to that widget and not to the window.
        QCOMPARE(control<TDBEdit>(Form2, "EditAlter")->parentWidget(), control<TScrollBox>(Form2, "ScrollBox")->widget());
        {
            // Typing stops at the field's size, twenty characters.
            auto *vorname = control<TDBEdit>(Form2, "EditVorname");
            // The validator is asked directly. validate() takes the text and the cursor position
            // by reference, hence the two variables. Thirty characters are refused outright,
            // twenty are accepted, so the limit itself is still allowed.
            QString typed = QString(30, QLatin1Char('x'));
            int position = 0;
            QCOMPARE(vorname->validator()->validate(typed, position), QValidator::Invalid);
            typed.truncate(20);
            QCOMPARE(vorname->validator()->validate(typed, position), QValidator::Acceptable);
        }
        Form2->Show();
        QVERIFY(QTest::qWaitForWindowActive(Form2));
        // On first show the focus rests on the panel and not on an edit, so a stray key does not
        // start changing a record.
        QCOMPARE(QApplication::focusWidget(), control<QWidget>(Form2, "Panel1"));
        auto *navigator = control<TDBNavigator>(Form2, "DBNavigator");
        QCOMPARE(navigator->geometry(), QRect(8, 8, 240, 25));
        // Ten buttons of 24 pixels fill the navigator's 240 exactly: button 0 starts at 0 and
        // button 9 at 216.
        for (int i = 0; i < TDBNavigator::ButtonCount; ++i)
            QCOMPARE(navigator->Button(TDBNavigator::TNavigateBtn(i))->geometry(), QRect(24 * i, 0, 24, 25));
        // Aligned panels follow the window's size.
        Form2->resize(500, 300);
        // The same sums after the resize: 300 - 41 = 259 for the lower panel, then 500 - 12 = 488
        // and 259 - 12 = 247 for the scroll box.
        QCOMPARE(control<TPanel>(Form2, "Panel1")->geometry(), QRect(0, 0, 500, 41));
        QCOMPARE(control<TPanel>(Form2, "Panel2")->geometry(), QRect(0, 41, 500, 259));
        QCOMPARE(control<QWidget>(Form2, "ScrollBox")->geometry(), QRect(6, 6, 488, 247));
        // Centred on the screen when first shown.
        const QRect screen = Form2->screen()->geometry();
        // Integer division rounds down, so a screen 800 wide gives (800 - 357) / 2 = 221. A screen
        // narrower than 357 would give a negative position; the window then starts at 0.
        QCOMPARE(Form2->Left(), std::max(0, (screen.width() - 357) / 2));
    }

    // The boxes come before the main window, record editor's first; then empty controls and a
    // navigator with every button disabled.
    void startUpWithoutThePersonsTable()
    {
        QFile::remove(m_persons);
        QStringList shownWhileMainVisible;
        // Replaces the recorder's hook with one that fills the same list and also notes whether
        // the main window was already visible at the time of the box. Form2 is tested first
        // because a box may come before the window object exists.
        m_application->SetMessageBoxHook([&](const TMessageBoxRequest &request) {
            m_boxes->boxes.push_back(request);
            if (Form2 && Form2->isVisible())
                shownWhileMainVisible << request.Text;
            // Answers with the first button of the box.
            return 0;
        });
        createWindows();
        QCOMPARE(m_boxes->boxes.size(), std::size_t(2));
        // The two texts differ in the case of the file name, and that tells the two windows' boxes
        // apart and proves their order.
        QVERIFY(m_boxes->boxes[0].Text.startsWith(QStringLiteral("Die Tabelle 'namen.db' existiert nicht")));
        QVERIFY(m_boxes->boxes[1].Text.startsWith(QStringLiteral("Die Tabelle 'NAMEN.DB' existiert nicht")));
        QCOMPARE(m_boxes->boxes[0].Icon, QMessageBox::Critical);
        QVERIFY(shownWhileMainVisible.isEmpty());
        QCOMPARE(control<TDBEdit>(Form2, "EditVorname")->text(), QString());
        QCOMPARE(control<TDBMemo>(Form2, "MemoEigenschaften")->toPlainText(), QString());
        QCOMPARE(navigatorState(), QStringLiteral("0000000000"));
        // The button is disabled, so the click is swallowed and no third box may follow.
        press(TDBNavigator::nbNext);
        QCOMPARE(m_boxes->boxes.size(), std::size_t(2));
    }

    void startUpWithoutTheEngine()
    {
        // Must come before createWindows(), since the engine is started by the tables being opened
        // there. Each of the two tables reports the failure with the same text; cleanup() takes
        // the switch back.
        engine::Session::setStartFailure(true);
        createWindows();
        QCOMPARE(m_boxes->boxes.size(), std::size_t(2));
        for (const TMessageBoxRequest &box : m_boxes->boxes)
            QCOMPARE(box.Text, QStringLiteral("Die Datenbank-Engine konnte nicht gestartet werden."));
    }

    // Each row gives the steps to take from start-up and the navigator state expected afterwards.
    // The ends are known only after a move there: "last" turns next and last off, and one "prior"
    // turns them on again. Post and cancel go on only while editing or inserting, and refresh goes
    // off then. An empty table still offers insert, edit and refresh.
    void navigatorEnabling_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("enabled"); // first prior next last insert delete edit post cancel refresh
        QTest::newRow("nav-1 browse at the first record") << "" << "0011111001";
        QTest::newRow("nav-2 browse in the middle") << "next" << "1111111001";
        QTest::newRow("nav-3 browse at the end") << "last" << "1100111001";
        QTest::newRow("nav-4 back from the end") << "last prior" << "1111111001";
        QTest::newRow("nav-5 edit") << "next edit" << "1111110111";
        QTest::newRow("nav-6 insert") << "next insert" << "1111110111";
        QTest::newRow("nav-7 cancelled") << "next edit cancel" << "1111111001";
        QTest::newRow("nav-8 empty") << "empty" << "0000101001";
        QTest::newRow("nav-9 closed") << "close" << "0000000000";
    }

    // Carries out the steps one by one through the navigator's own buttons, then compares the
    // state once at the end. The word "empty" is no step: it empties the file before the windows
    // open, and the loop passes over it.
    void navigatorEnabling()
    {
        QFETCH(QString, steps);
        QFETCH(QString, enabled);
        if (steps == QLatin1String("empty"))
            TableFixture::exec(m_persons, QStringLiteral("DELETE FROM namen"));
        createWindows();
        TTable *table = Form2->Table1;
        // Skipping empty parts matters for the first row, whose steps are "": a plain split would
        // give one empty step instead of none.
        for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (step == QLatin1String("next"))
                press(TDBNavigator::nbNext);
            else if (step == QLatin1String("last"))
                press(TDBNavigator::nbLast);
            else if (step == QLatin1String("prior"))
                press(TDBNavigator::nbPrior);
            else if (step == QLatin1String("edit"))
                press(TDBNavigator::nbEdit);
            else if (step == QLatin1String("insert"))
                press(TDBNavigator::nbInsert);
            else if (step == QLatin1String("cancel"))
                press(TDBNavigator::nbCancel);
            else if (step == QLatin1String("close"))
                table->Close();
        }
        QCOMPARE(navigatorState(), enabled);
        QVERIFY(m_boxes->boxes.empty());
    }

    // Next and Prior held down go on moving; a click moves once; Refresh held down does not repeat.
    void priorAndNextRepeatWhileHeld()
    {
        createWindows();
        Form2->Show();
        auto *navigator = control<TDBNavigator>(Form2, "DBNavigator");
        // A real press and release with the event loop running in between, because a button's
        // repeat comes from a timer that click() never starts.
        auto hold = [navigator](TDBNavigator::TNavigateBtn which, int milliseconds) {
            QAbstractButton *button = navigator->Button(which);
            QTest::mousePress(button, Qt::LeftButton);
            QTest::qWait(milliseconds);
            QTest::mouseRelease(button, Qt::LeftButton);
        };
        // A single click goes from record 1 to record 2, and this is the base for the counts
        // below.
        QTest::mouseClick(navigator->Button(TDBNavigator::nbNext), Qt::LeftButton);
        QCOMPARE(Form2->Table1->RecNo(), 2);
        hold(TDBNavigator::nbNext, 900);
        const qint64 after = Form2->Table1->RecNo();
        // At least three moves on from record 2. This also leaves room for the way back, where
        // three moves from record 5 still end at record 2.
        QVERIFY2(after >= 5, qPrintable(QString::number(after)));
        hold(TDBNavigator::nbPrior, 900);
        QVERIFY(Form2->Table1->RecNo() <= after - 3);
        Form2->Table1->Last();
        // The spy counts the button's clicked signals. A repeating button emits one for each
        // repeat, so one signal in 900 ms proves there was none.
        QSignalSpy refreshes(navigator->Button(TDBNavigator::nbRefresh), &QAbstractButton::clicked);
        hold(TDBNavigator::nbRefresh, 900);
        QCOMPARE(refreshes.count(), 1);
        QVERIFY(m_boxes->boxes.empty());
    }

    // "answer" is the index of the button chosen in the box, 0 for OK and 1 for Abbrechen;
    // "remaining" is the number of records in the file afterwards, out of twelve.
    void deleteAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("remaining");
        QTest::newRow("delete-1 Abbrechen") << 1 << 12;
        QTest::newRow("delete-2 OK") << 0 << 11;
    }

    void deleteAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(int, remaining);
        createWindows();
        // The recorder from init() gives way to one that answers with the row's button. m_boxes is
        // empty from here on, so the test must look at the local recorder.
        m_boxes.reset();
        BoxRecorder recorder(*m_application, answer);
        press(TDBNavigator::nbDelete);
        QCOMPARE(recorder.boxes.size(), std::size_t(1));
        const TMessageBoxRequest &box = recorder.boxes[0];
        QCOMPARE(box.Text, QStringLiteral("Datensatz löschen?"));
        QCOMPARE(box.Caption, QStringLiteral("Bestätigen"));
        QCOMPARE(box.Icon, QMessageBox::Question);
        QCOMPARE(box.Buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Abbrechen")}));
        QCOMPARE(TableFixture::read(m_persons, "SELECT count(*) FROM namen").toInt(), remaining);
        // After a delete the record that followed moves up and becomes current; after Abbrechen
        // the first one is still shown.
        QCOMPARE(control<TDBEdit>(Form2, "EditVorname")->text(), remaining == 12 ? QStringLiteral("Anna") : QStringLiteral("Bernd"));
    }

    // An edited field is dropped, not posted, whether the exit button or the close box ends it.
    void endingDropsAnEditedRecord_data()
    {
        QTest::addColumn<bool>("exitButton");
        QTest::newRow("end-1 exit button") << true;
        QTest::newRow("end-2 close box") << false;
    }

    void endingDropsAnEditedRecord()
    {
        QFETCH(bool, exitButton);
        createWindows();
        auto *edit = control<TDBEdit>(Form2, "EditVorname");
        // The first key typed already puts the table into edit state, without any button being
        // pressed.
        QTest::keyClicks(edit, QStringLiteral("xyz"));
        QCOMPARE(Form2->Table1->State(), dsEdit);
        if (exitButton)
            control<TSpeedButton>(Form2, "SpeedButton2")->click();
        else
            Form2->close();
        QVERIFY(m_application->Terminated());
        // The application is taken down before the file is read, recorder first as in cleanup(). A
        // post made as late as during the shutdown would therefore be seen too.
        m_boxes.reset();
        m_application.reset();
        QCOMPARE(TableFixture::read(m_persons, "SELECT Vorname FROM namen WHERE rowid = 1"), QStringLiteral("Anna"));
    }

    // The button must neither show a box nor disturb the table, which stays in browse state.
    void printerButtonDoesNothing()
    {
        createWindows();
        control<TSpeedButton>(Form2, "SpeedButton3")->click();
        QVERIFY(m_boxes->boxes.empty());
        QCOMPARE(Form2->Table1->State(), dsBrowse);
    }

    void ageThatIsNotANumber()
    {
        createWindows();
        auto *age = control<TDBEdit>(Form2, "EditAlter");
        age->selectAll();
        // Every key shows as typed, a letter or a separator too (a key dropped in silence would
        // make 1,5 into 15): the check at the post refuses what is no number, with one box.
        QTest::keyClicks(age, QStringLiteral("1,5"));
        QCOMPARE(age->text(), QStringLiteral("1,5"));
        QCOMPARE(Form2->Table1->State(), dsEdit);
        press(TDBNavigator::nbPost);
        QCOMPARE(m_boxes->boxes.size(), std::size_t(1));
        QCOMPARE(m_boxes->boxes[0].Text, QStringLiteral("'1,5' ist kein gültiger Integerwert für das Feld 'Alter'."));
        // A sign alone is refused the same way.
        age->selectAll();
        QTest::keyClicks(age, QStringLiteral("-"));
        press(TDBNavigator::nbPost);
        QCOMPARE(m_boxes->boxes.size(), std::size_t(2));
        QCOMPARE(m_boxes->boxes[1].Text, QStringLiteral("'-' ist kein gültiger Integerwert für das Feld 'Alter'."));
        QCOMPARE(Form2->Table1->State(), dsEdit);
        QCOMPARE(age->text(), QStringLiteral("-"));
        // After two refused posts the file still holds the old age, so no part of "1,5" or "-" was
        // written.
        QCOMPARE(TableFixture::read(m_persons, "SELECT \"Alter\" FROM namen WHERE rowid = 1"), QStringLiteral("34"));
    }

    // Moving on posts the edit; the other window's table sees it after a refresh.
    void postSeenByTheGridWindowAfterRefresh()
    {
        createWindows();
        auto *edit = control<TDBEdit>(Form2, "EditVorname");
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("Anja"));
        press(TDBNavigator::nbNext);
        QVERIFY(m_boxes->boxes.empty());
        QCOMPARE(TableFixture::read(m_persons, "SELECT Vorname FROM namen WHERE rowid = 1"), QStringLiteral("Anja"));
        auto *grid = Form3->findChild<TDBGrid *>("DBGrid1");
        // The grid window has a table object of its own on the same file, and it goes on showing
        // the values it has read until it is refreshed.
        QCOMPARE(Form3->Table1->FieldByName("Vorname")->AsString(), QStringLiteral("Anna"));
        Form3->Table1->Refresh();
        QCOMPARE(Form3->Table1->FieldByName("Vorname")->AsString(), QStringLiteral("Anja"));
        Form3->Show();
        QCOMPARE(grid->CellText(0, 0), QStringLiteral("Anja"));
    }

    // The grid window over a large table counts it between events under the busy cursor, showing
    // the rows counted so far; Ctrl+End meanwhile goes to the last record once the count is done.
    void gridWindowCountsALargeTableBetweenEvents()
    {
        // Adds i = 13 to 300000, that is 299988 records to the twelve samples, 300000 in all. The
        // doubled rowids leave gaps, so a record's number and its rowid differ: 'P150001' has
        // rowid 300002.
        TableFixture::exec(m_persons, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 13 UNION ALL SELECT i + 1 FROM n "
                                                     "WHERE i < 300000) INSERT INTO namen (rowid, Vorname) "
                                                     "SELECT i * 2, 'P' || i FROM n"));
        createWindows();
        Form3->Show();
        auto *grid = Form3->findChild<TDBGrid *>("DBGrid1");
        QVERIFY(Form3->Table1->Reading());
        QCOMPARE(Form3->cursor().shape(), Qt::BusyCursor);
        // Show() has returned with part of the count done. More than the twelve samples are there,
        // but not the whole table.
        QVERIFY(grid->RowCount() > 12 && grid->RowCount() < 300000);
        grid->setFocus();
        // Sent while the end is still unknown, so the move has to be remembered and carried out
        // when the count is over.
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QTRY_VERIFY(!Form3->Table1->Reading());
        QCOMPARE(grid->RowCount(), 300000);
        QTRY_COMPARE(grid->CurrentRow(), 299999);
        QCOMPARE(Form3->Table1->FieldByName("Vorname")->AsString(), QStringLiteral("P300000"));
        // Rows count from 0 and the added names from 1 on, so row 150000 holds record 150001. With
        // the gaps in the rowids this would fail if rows were looked up by rowid.
        QCOMPARE(grid->CellText(150000, 0), QStringLiteral("P150001"));
        QCOMPARE(Form3->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(m_boxes->boxes.empty());
    }

    // Escape stops the count where it is: the rows counted stay, scrolling on counts further, a
    // pending Ctrl+End is dropped, and a move to a record beyond the count has the count go on
    // until the grid can show where it is.
    void escapeStopsTheCountOfALargeTable()
    {
        TableFixture::exec(m_persons, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 13 UNION ALL SELECT i + 1 FROM n "
                                                     "WHERE i < 300000) INSERT INTO namen (rowid, Vorname) "
                                                     "SELECT i, 'P' || i FROM n"));
        createWindows();
        Form3->Show();
        QVERIFY(QTest::qWaitForWindowActive(Form3));
        // Counted meanwhile: opened again, the table is counted again.
        Form3->Table1->Close();
        Form3->Table1->Open();
        auto *grid = Form3->findChild<TDBGrid *>("DBGrid1");
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(Form3->Table1->Reading());
        QTest::keyClick(grid, Qt::Key_Escape);
        QVERIFY(!Form3->Table1->Reading());
        QCOMPARE(Form3->cursor().shape(), Qt::ArrowCursor);
        const int counted = grid->RowCount();
        QVERIFY(counted < 300000);
        // With events running for 50 ms the count must not move on, and the current row must still
        // be the first: Escape dropped the pending move as well as the count.
        QTest::qWait(50);
        QCOMPARE(grid->RowCount(), counted);
        QCOMPARE(grid->CurrentRow(), 0);
        // The view asks for more rows by itself whenever this says yes, which would restart the
        // count just stopped. Only the user's scrolling may do that.
        QVERIFY(!grid->model()->canFetchMore(QModelIndex()));
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        QVERIFY(grid->RowCount() > counted);

        // The last record lies beyond the rows counted, so the grid has no row to mark. The table
        // reads on until row 299999 exists.
        Form3->Table1->Last();
        QVERIFY(Form3->Table1->Reading());
        QTRY_COMPARE(grid->CurrentRow(), 299999);
        QVERIFY(m_boxes->boxes.empty());
    }

    // Escape brings back the field's value in the edit and in the memo; nothing typed reaches the
    // file.
    void escapeBringsBackTheFieldsValue()
    {
        createWindows();
        Form2->Show();
        QVERIFY(QTest::qWaitForWindowActive(Form2));
        TDBEdit *edit = retype("EditVorname", QStringLiteral("Xaver"));
        QTest::keyClick(edit, Qt::Key_Escape);
        QCOMPARE(edit->text(), QStringLiteral("Anna"));
        auto *memo = control<TDBMemo>(Form2, "MemoEigenschaften");
        const QString notes = memo->toPlainText();
        memo->setFocus();
        QTest::keyClicks(memo, QStringLiteral("neu"));
        QVERIFY(memo->toPlainText() != notes);
        QTest::keyClick(memo, Qt::Key_Escape);
        QCOMPARE(memo->toPlainText(), notes);
        // Moving away and back would post any edit still pending, so text left over in either
        // control would reach the file here.
        press(TDBNavigator::nbNext);
        press(TDBNavigator::nbPrior);
        // Both columns are read in one query, joined by '|', so a single comparison covers the
        // edit and the memo.
        QCOMPARE(TableFixture::read(m_persons, "SELECT Vorname || '|' || Eigenschaften FROM namen WHERE rowid = 1"),
                 QStringLiteral("Anna|") + notes);
        QVERIFY(m_boxes->boxes.empty());
    }

    // A value typed into a cell of the grid window is posted to its record.
    void editThroughTheGrid()
    {
        createWindows();
        Form3->Show();
        QAbstractItemModel *model = Form3->findChild<TDBGrid *>("DBGrid1")->model();
        // Row 1 is the second record, rowid 2. setData() returns true only if the value was taken,
        // and the file is read right after it, with no move or post in between.
        QVERIFY(model->setData(model->index(1, 0), QStringLiteral("Berta"), Qt::EditRole));
        QCOMPARE(TableFixture::read(m_persons, "SELECT Vorname FROM namen WHERE rowid = 2"), QStringLiteral("Berta"));
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Berta"));
        QCOMPARE(Form3->Table1->State(), dsBrowse);
        QVERIFY(m_boxes->boxes.empty());
    }

    // An edit is begun, another connection changes the same record, and the post must then refuse.
    // The other change is to a different field, Famname, and that alone is enough for the
    // conflict.
    void conflictWithAnotherProgram()
    {
        createWindows();
        auto *edit = control<TDBEdit>(Form2, "EditVorname");
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("Anja"));
        TableFixture::exec(m_persons, QStringLiteral("UPDATE namen SET Famname = 'Bauer' WHERE rowid = 1"));
        press(TDBNavigator::nbPost);
        QCOMPARE(m_boxes->boxes.size(), std::size_t(1));
        QCOMPARE(m_boxes->boxes[0].Text,
                 QStringLiteral("Der Datensatz wurde inzwischen von einem anderen Programm oder Benutzer geändert; nichts wurde überschrieben."));
        // The user's text is not lost: the record stays in edit, while the file keeps the other
        // program's "Bauer" and the old "Anna".
        QCOMPARE(Form2->Table1->State(), dsEdit);
        QCOMPARE(TableFixture::read(m_persons, "SELECT Vorname || ' ' || Famname FROM namen WHERE rowid = 1"),
                 QStringLiteral("Anna Bauer"));
    }

    // A person at the keyboard moves, posts, inserts and deletes through the window's keys, from
    // any control, the memo included: the navigator takes no focus.
    void keyboardMovesAndPosts_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("from an edit") << "EditVorname";
        QTest::newRow("from the memo") << "MemoEigenschaften";
    }

    void keyboardMovesAndPosts()
    {
        QFETCH(QString, control);
        createWindows();
        Form2->Show();
        QVERIFY(QTest::qWaitForWindowActive(Form2));
        QWidget *focus = Form2->findChild<QWidget *>(control);
        focus->setFocus();
        // The variable fetched above is also named control and hides the helper function, so the
        // helper needs the leading "::" here.
        auto *vorname = ::control<TDBEdit>(Form2, "EditVorname");
        // Every key goes to the control that has the focus, with Ctrl held, and not to the
        // navigator. The control must let the window have these keys, even in the memo, where
        // Ctrl+Home and Ctrl+End would otherwise move the text cursor.
        auto key = [focus](Qt::Key key) { QTest::keyClick(focus, key, Qt::ControlModifier); };

        key(Qt::Key_End);
        QCOMPARE(vorname->text(), QStringLiteral("Lukas"));
        key(Qt::Key_Home);
        QCOMPARE(vorname->text(), QStringLiteral("Anna"));
        key(Qt::Key_PageDown);
        QCOMPARE(vorname->text(), QStringLiteral("Bernd"));
        key(Qt::Key_PageUp);
        QCOMPARE(vorname->text(), QStringLiteral("Anna"));
        QVERIFY(focus->hasFocus());

        QTest::keyClicks(focus, QStringLiteral("x"));
        QCOMPARE(Form2->Table1->State(), dsEdit);
        key(Qt::Key_Return);
        QCOMPARE(Form2->Table1->State(), dsBrowse);
        // The typed "x" lands in the column of the control under test, so that column is the one
        // to read back.
        const QString column = control == QLatin1String("EditVorname") ? QStringLiteral("Vorname") : QStringLiteral("Eigenschaften");
        QVERIFY(TableFixture::read(m_persons, QStringLiteral("SELECT %1 FROM namen WHERE rowid = 1").arg(column)).contains(QLatin1Char('x')));

        key(Qt::Key_Insert);
        QCOMPARE(Form2->Table1->State(), dsInsert);
        QTest::keyClicks(focus, QStringLiteral("Neu"));
        // The Enter key of the number pad has a key code of its own, so it is tried here after
        // Return was used for the first post.
        key(Qt::Key_Enter);
        QCOMPARE(Form2->Table1->State(), dsBrowse);
        QCOMPARE(TableFixture::read(m_persons, "SELECT count(*) FROM namen"), QStringLiteral("13"));

        // The recorder's default answer confirms the question, so the count goes from 13 back to
        // 12.
        key(Qt::Key_Delete);
        QCOMPARE(m_boxes->boxes.size(), std::size_t(1));
        QCOMPARE(m_boxes->boxes[0].Text, QStringLiteral("Datensatz löschen?"));
        QCOMPARE(TableFixture::read(m_persons, "SELECT count(*) FROM namen"), QStringLiteral("12"));
        QCOMPARE(QApplication::focusWidget(), focus);
    }

    // A value over the engine's size limit (written by another tool) keeps no record from being
    // reached: moving onto its record shows the record with that field empty and one box, and
    // the next move goes on past it, either way. SQLite cannot rewrite such a record without
    // reading the value, so it is shown read-only; deleted, it can be.
    void valueOverTheSizeLimit()
    {
        // One byte over the limit, the smallest value that must be refused.
        const qint64 large = engine::Session::MaxValueBytes + 1;
        // SQLite's printf repeats the character as often as the precision says, so the value is
        // made inside the database. QString::arg replaces only %1, as the '%' of '%.*c' is not
        // followed by a digit.
        TableFixture::exec(m_persons, QStringLiteral("UPDATE namen SET Eigenschaften = printf('%.*c', %1, 'x') "
                                                     "WHERE rowid = 2")
                                          .arg(large));
        createWindows();
        auto *memo = control<TDBMemo>(Form2, "MemoEigenschaften");
        auto *vorname = control<TDBEdit>(Form2, "EditVorname");
        const QString tooLarge = QStringLiteral(
            "Der Wert des Feldes 'Eigenschaften' ist größer als 64 MiB; er wird hier nicht gezeigt und kann hier nicht "
            "geändert werden.");

        press(TDBNavigator::nbNext);
        QCOMPARE(vorname->text(), QStringLiteral("Bernd"));
        QCOMPARE(m_boxes->boxes.size(), std::size_t(1));
        QCOMPARE(m_boxes->boxes[0].Text, tooLarge);
        QCOMPARE(memo->toPlainText(), QString());
        QVERIFY(memo->isReadOnly());
        QVERIFY(vorname->isReadOnly());
        // Edit is off although the table is browsing, since this record cannot be changed. Insert
        // and delete stay on, because neither has to rewrite it.
        QCOMPARE(navigatorState(), QStringLiteral("1111110001"));
        // The disabled button is not the only guard: calling Edit() directly fails too, with a
        // message naming the field.
        QCOMPARE(failure([] { Form2->Table1->Edit(); }),
                 QStringLiteral("Der Datensatz kann hier nicht geändert werden: der Wert seines Feldes 'Eigenschaften' "
                                "ist größer als 64 MiB"));

        press(TDBNavigator::nbNext);
        QCOMPARE(vorname->text(), QStringLiteral("Clara"));
        // Leaving the record adds no box, and the controls can be edited again on the next one.
        // The read-only state belongs to the record, not to the window.
        QCOMPARE(m_boxes->boxes.size(), std::size_t(1));
        QVERIFY(!memo->isReadOnly());
        QVERIFY(!vorname->isReadOnly());
        // Coming back from the other side is a new arrival and brings a second box. Last and First
        // below jump over the record, so the number stays at two.
        press(TDBNavigator::nbPrior);
        QCOMPARE(vorname->text(), QStringLiteral("Bernd"));
        QCOMPARE(m_boxes->boxes.size(), std::size_t(2));
        press(TDBNavigator::nbPrior);
        QCOMPARE(vorname->text(), QStringLiteral("Anna"));
        press(TDBNavigator::nbLast);
        press(TDBNavigator::nbFirst);
        QCOMPARE(m_boxes->boxes.size(), std::size_t(2));

        // Arriving by a delete of the record before, and deleting it.
        press(TDBNavigator::nbDelete);
        QCOMPARE(vorname->text(), QStringLiteral("Bernd"));
        // Two boxes more: the question for deleting the first record, then the message for the
        // large value, whose record has become current.
        QCOMPARE(m_boxes->boxes.size(), std::size_t(4));
        QCOMPARE(m_boxes->boxes[2].Text, QStringLiteral("Datensatz löschen?"));
        QCOMPARE(m_boxes->boxes[3].Text, tooLarge);
        // Only the question is added here: the large record goes, and the one that moves up has no
        // such value. Nothing with rowid 1 or 2 is left in the file.
        press(TDBNavigator::nbDelete);
        QCOMPARE(m_boxes->boxes.size(), std::size_t(5));
        QCOMPARE(vorname->text(), QStringLiteral("Clara"));
        QCOMPARE(TableFixture::read(m_persons, "SELECT count(*) FROM namen WHERE rowid <= 2"), QStringLiteral("0"));
    }

private:
    // Members are destroyed in reverse order, so even without cleanup() the recorder would go
    // before the application and the application before the files.
    std::unique_ptr<TableFixture> m_fixture;
    QString m_persons;
    std::unique_ptr<TApplication> m_application;
    std::unique_ptr<BoxRecorder> m_boxes;
};

// The class is declared in a .cpp file, so the meta-object code that moc generates for it has to
// be included after the class, at the end.
PLATFORM_TEST_MAIN(tst_RecordEditor)
#include "tst_recordeditor.moc"
