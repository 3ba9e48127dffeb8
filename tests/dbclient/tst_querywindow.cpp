// datbrowser's query window: the file controls, the statement a pick writes, the open policy,
// and the window's life across hiding and showing.
#include "BoxRecorder.h"
#include "ClientWindows.h"
#include "Dat_u2.h"
#include "Dat_u3.h"
#include "Dat_u4.h"
#include "FileControls.h"
#include "files/Session.h"
#include "PlatformTestMain.h"
#include "SampleTables.h"
#include "ServerFixture.h"
#include "TableFixture.h"
#include "TDBGrid.h"
#include "TScreen.h"
#include "TSpeedButton.h"
#include "Waits.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <memory>

namespace {

QString line0()
{
    const QStringList lines = Form4->Memo1->Lines();
    return lines.isEmpty() ? QString() : lines.first();
}

// The grid's rows once it has scrolled to the end, fetching as it goes.
// The rows that the query window's grid shows (a hidden grid counts nothing: the window is shown).
int gridRows()
{
    if (!Form4->isVisible())
        Form4->Show();
    auto *grid = control<TDBGrid>(Form4, "DBGrid1");
    // Rows are read as the grid scrolls towards their end.
    for (grid->scrollToBottom(); grid->model()->canFetchMore(QModelIndex()); grid->scrollToBottom())
        grid->model()->fetchMore(QModelIndex());
    return grid->RowCount();
}

// Another program's write to WOERTER.DB, without waiting for locks.
int writeByAnotherProgram(const QString &file)
{
    return TableFixture::tryExec(file, QStringLiteral("INSERT INTO woerter VALUES ('fremd', NULL)"));
}

void run()
{
    control<TSpeedButton>(Form4, "SpeedButton1")->click();
}

void pick(const QString &name)
{
    TFileListBox *files = Form4->FileListBox1;
    const QList<QListWidgetItem *> items = files->findItems(name, Qt::MatchExactly);
    if (items.size() != 1)
        qFatal("no single file %s", qPrintable(name));
    files->setCurrentItem(items.first());
}

} // namespace

class tst_QueryWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_fixture = std::make_unique<TableFixture>();
        m_database = m_fixture->dir(QStringLiteral("quenbrix/kelmor/database"));
        m_tarvelon = m_fixture->dir(QStringLiteral("quenbrix/kelmor/tarvelon"));
        sampletables::makePersons(m_database.toStdString());
        sampletables::makeWords(m_tarvelon.toStdString());
        m_application = std::make_unique<TApplication>();
        m_boxes = std::make_unique<BoxRecorder>(*m_application);
    }

    void cleanup()
    {
        qunsetenv("DATBROWSER_DATABASES");
        m_boxes.reset();
        m_application.reset();
        AwaitEngineAtRest();
        engine::Session::shutdownIfIdle();
        m_fixture.reset();
    }

    void startUpRunsTheInitialQueryHidden()
    {
        createWindows();
        QVERIFY(m_boxes->boxes.empty());
        QVERIFY(!Form4->isVisible());
        QCOMPARE(Form4->Memo1->Lines(), QStringList{QStringLiteral("SELECT * FROM \"WOERTER.DB\"")});
        QVERIFY(Form4->Query1->Active());
        QCOMPARE(gridRows(), 36);
        QCOMPARE(QRect(Form4->Left(), Form4->Top(), Form4->Width(), Form4->Height()),
                 QRect(0, 0, Screen->Width(), Screen->Height()));
        QCOMPARE(control<TDBGrid>(Form4, "DBGrid1")->geometry(), QRect(8, 128, 769, 401));
        QCOMPARE(Form4->Memo1->font().family(), QStringLiteral("Arial"));
    }

    void woerterMissingGivesOneBoxBeforeTheMainWindow()
    {
        QFile::remove(QDir(m_tarvelon).filePath("WOERTER.DB"));
        createWindows();
        QCOMPARE(m_boxes->boxes.size(), std::size_t(1));
        QCOMPARE(m_boxes->boxes[0].Text, QStringLiteral("Die Tabelle 'WOERTER.DB' gibt es nicht (no such table: WOERTER.DB)."));
        QVERIFY(!Form2->isVisible());
        QVERIFY(!Form4->Query1->Active());
    }

    // The window from the keyboard: Ctrl+Enter and F5 run the memo's statement from any control
    // of the window (a memo would otherwise take Ctrl+Enter for a line break); Ctrl+Tab and
    // Ctrl+Shift+Tab leave the grid, which keeps Tab for its cells; Tab leaves the memo.
    void workedFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Ctrl+Enter in the memo") << "Memo1" << int(Qt::Key_Return) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+Enter of the keypad in the memo") << "Memo1" << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier);
        QTest::newRow("F5 in the memo") << "Memo1" << int(Qt::Key_F5) << 0;
        QTest::newRow("Ctrl+Enter in the grid") << "DBGrid1" << int(Qt::Key_Return) << int(Qt::ControlModifier);
        QTest::newRow("F5 in the file list") << "FileListBox1" << int(Qt::Key_F5) << 0;
        QTest::newRow("F5 in the drive box") << "DriveComboBox1" << int(Qt::Key_F5) << 0;
    }
    void workedFromTheKeyboard()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        createWindows();
        Form4->Show();
        QVERIFY(QTest::qWaitForWindowActive(Form4));
        Form4->Memo1->SetLines({QStringLiteral("SELECT count(*) AS n"), QStringLiteral("FROM \"WOERTER.DB\"")});
        auto *target = Form4->findChild<QWidget *>(from);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(m_boxes->boxes.empty());
        QCOMPARE(Form4->Memo1->Lines(), (QStringList{QStringLiteral("SELECT count(*) AS n"), QStringLiteral("FROM \"WOERTER.DB\"")}));
        QVERIFY(Form4->Query1->Active());
        QCOMPARE(Form4->Query1->Fields(0)->FieldName(), QStringLiteral("n"));
        QCOMPARE(Form4->Query1->Fields(0)->AsString(), QStringLiteral("36"));
    }

    void movingOnFromTheKeyboard()
    {
        createWindows();
        Form4->Show();
        QVERIFY(QTest::qWaitForWindowActive(Form4));
        auto *grid = control<TDBGrid>(Form4, "DBGrid1");
        QCOMPARE(QApplication::focusWidget(), grid);
        // Tab stays in the grid, from cell to cell.
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), grid);
        QCOMPARE(grid->currentIndex().column(), 1);
        QTest::keyClick(grid, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), Form4->Memo1);
        // Tab in the memo moves on, as in a memo that takes no tabs.
        QTest::keyClick(Form4->Memo1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Form4->FileListBox1);
        QCOMPARE(Form4->Memo1->toPlainText(), QStringLiteral("SELECT * FROM \"\""));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), control<QWidget>(Form4, "DriveComboBox1"));
        QCOMPARE(grid->currentIndex().column(), 1);
    }

    // The first showing reads the current directory and writes an empty name into the memo, while
    // the grid keeps the start-up result; later showings change nothing.
    void firstShowingOnly()
    {
        createWindows();
        showQueryWindow();
        QCOMPARE(line0(), QStringLiteral("SELECT * FROM \"\""));
        QCOMPARE(gridRows(), 36);
        Form4->Memo1->SetLines({QStringLiteral("SELECT Wort FROM woerter.db")});
        control<TSpeedButton>(Form4, "SpeedButton2")->click();
        QVERIFY(!Form4->isVisible());
        showQueryWindow();
        QCOMPARE(line0(), QStringLiteral("SELECT Wort FROM woerter.db"));
        QVERIFY(m_boxes->boxes.empty());
    }

    // The grid comes first in the tab order, so it holds the focus when the window is first shown.
    void gridHoldsTheFocusWhenFirstShown()
    {
        createWindows();
        Form2->Show();
        showQueryWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form4));
        QCOMPARE(QApplication::focusWidget(), control<TDBGrid>(Form4, "DBGrid1"));
    }

    void queryButtonShowsTheOneWindow()
    {
        createWindows();
        TForm4 *first = Form4;
        showQueryWindow();
        showQueryWindow();
        QCOMPARE(Form4, first);
        const QWidgetList windows = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(windows.begin(), windows.end(), [](QWidget *w) { return qobject_cast<TForm4 *>(w); }), 1);
        Form4->showMinimized();
        Form2->findChild<TSpeedButton *>("SpeedButton1")->click();
        QVERIFY(Form4->isMinimized());
    }

    void pickAndRun()
    {
        createWindows();
        showQueryWindow();
        Form4->findChild<TDirectoryListBox *>("DirectoryListBox1")->SetDirectory(m_database);
        QCOMPARE(line0(), QStringLiteral("SELECT * FROM \"\""));
        pick(QStringLiteral("namen.db"));
        QCOMPARE(line0(), QStringLiteral("SELECT * FROM \"c:\\quenbrix\\kelmor\\database\\namen.db\""));
        run();
        QVERIFY(m_boxes->boxes.empty());
        QCOMPARE(gridRows(), 12);
        QCOMPARE(control<TDBGrid>(Form4, "DBGrid1")->model()->headerData(0, Qt::Horizontal), QVariant("Vorname"));
    }

    // From the keyboard: into the file list, and the first arrow key picks the first file.
    void pickFromTheKeyboard()
    {
        QVERIFY(QFile(QDir(m_tarvelon).filePath(QStringLiteral("anfang.db"))).open(QIODevice::WriteOnly));
        createWindows();
        showQueryWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form4));
        Form4->findChild<TDirectoryListBox *>("DirectoryListBox1")->SetDirectory(m_tarvelon);
        Form4->Memo1->setFocus();
        QTest::keyClick(Form4->Memo1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Form4->FileListBox1);
        QTest::keyClick(Form4->FileListBox1, Qt::Key_Down);
        QCOMPARE(line0(), QStringLiteral("SELECT * FROM \"c:\\quenbrix\\kelmor\\tarvelon\\anfang.db\""));
        QTest::keyClick(Form4->FileListBox1, Qt::Key_Down);
        QCOMPARE(line0(), QStringLiteral("SELECT * FROM \"c:\\quenbrix\\kelmor\\tarvelon\\WOERTER.DB\""));
    }

    void pickingTheSameEntryAgainReportsNothing()
    {
        createWindows();
        showQueryWindow();
        Form4->findChild<TDirectoryListBox *>("DirectoryListBox1")->SetDirectory(m_database);
        pick(QStringLiteral("namen.db"));
        Form4->Memo1->SetLine(0, QStringLiteral("unchanged"));
        pick(QStringLiteral("namen.db"));
        QCOMPARE(line0(), QStringLiteral("unchanged"));
    }

    // Names sort as a German reader expects: an umlaut beside its vowel, case not counting.
    void fileListInReadersOrder()
    {
        const QString dir = m_fixture->dir(QStringLiteral("sortiert"));
        for (const QString &name : {QStringLiteral("Zeta.db"), QStringLiteral("ümlaut.db"), QStringLiteral("Umlaut.db"),
                                    QStringLiteral("apfel.db"), QStringLiteral("Ähre.db")})
            QFile(QDir(dir).filePath(name)).open(QIODevice::WriteOnly);
        createWindows();
        showQueryWindow();
        Form4->findChild<TDirectoryListBox *>("DirectoryListBox1")->SetDirectory(dir);
        QStringList names;
        for (int i = 0; i < Form4->FileListBox1->count(); ++i)
            names << Form4->FileListBox1->item(i)->text();
        QCOMPARE(names, (QStringList{"Ähre.db", "apfel.db", "Umlaut.db", "ümlaut.db", "Zeta.db"}));
    }

    void fileListShowsOnlyMatchingPlainFiles()
    {
        for (const char *name : {"b.DB", "a.db", "c.txt", ".hidden.db", "x.dbf"})
            QFile(QDir(m_database).filePath(QLatin1String(name))).open(QIODevice::WriteOnly);
        QDir(m_database).mkdir(QStringLiteral("verzeichnis.db"));
        createWindows();
        showQueryWindow();
        Form4->findChild<TDirectoryListBox *>("DirectoryListBox1")->SetDirectory(m_database);
        QStringList names;
        for (int i = 0; i < Form4->FileListBox1->count(); ++i)
            names << Form4->FileListBox1->item(i)->text();
        QCOMPARE(names, (QStringList{"a.db", "b.DB", "namen.db"}));
        QVERIFY(Form4->FileListBox1->selectedItems().isEmpty());
        QCOMPARE(Form4->FileListBox1->FileName(), QString());
    }

    // Below a drive the list runs from the drive's root, in drive-letter form; the host's folders
    // above the drive's folder are not on it.
    void directoryListShowsThePathAndSubdirectories()
    {
        createWindows();
        auto *directories = Form4->findChild<TDirectoryListBox *>("DirectoryListBox1");
        directories->SetDirectory(m_fixture->path(QStringLiteral("quenbrix/kelmor")));
        QCOMPARE(directories->Directory(), QStringLiteral("c:\\quenbrix\\kelmor"));
        QStringList paths;
        QStringList shown;
        for (int i = 0; i < directories->count(); ++i) {
            paths << directories->item(i)->data(Qt::UserRole).toString();
            shown << directories->item(i)->text();
        }
        QCOMPARE(paths, (QStringList{"c:\\", "c:\\quenbrix", "c:\\quenbrix\\kelmor", "c:\\quenbrix\\kelmor\\database",
                                     "c:\\quenbrix\\kelmor\\tarvelon"}));
        QCOMPARE(shown, (QStringList{"▾ c:\\", "  ▾ quenbrix", "    ▾ kelmor", "      ▸ database", "      ▸ tarvelon"}));
        // A single click only selects; a double click changes the directory.
        directories->setCurrentRow(int(paths.size()) - 1);
        QCOMPARE(directories->Directory(), QStringLiteral("c:\\quenbrix\\kelmor"));
        emit directories->itemDoubleClicked(directories->item(int(paths.size()) - 1));
        QCOMPARE(directories->Directory(), QStringLiteral("c:\\quenbrix\\kelmor\\tarvelon"));
        QCOMPARE(Form4->FileListBox1->Directory(), QStringLiteral("c:\\quenbrix\\kelmor\\tarvelon"));
        // Written another way (another case, "..", the other separator) it is the same directory.
        directories->SetDirectory(QStringLiteral("C:/QUENBRIX/kelmor/database/../Tarvelon/"));
        QCOMPARE(directories->Directory(), QStringLiteral("c:\\quenbrix\\kelmor\\tarvelon"));
        directories->SetDirectory(QStringLiteral("c:\\..\\.."));
        QCOMPARE(directories->Directory(), QStringLiteral("c:\\"));
    }

    // The lists start at the process's working directory where it lies on a drive, else where the
    // query's tables are (a start from the menu works in the home folder).
    void directoryListStartsOnADrive_data()
    {
        QTest::addColumn<QString>("working"); // below the drive's folder, "" for outside every drive
        QTest::addColumn<QString>("start");
        QTest::newRow("on drive C:") << "quenbrix/kelmor/database" << "c:\\quenbrix\\kelmor\\database";
        QTest::newRow("outside every drive") << "" << "c:\\quenbrix\\kelmor\\tarvelon";
    }

    void directoryListStartsOnADrive()
    {
        QFETCH(QString, working);
        QFETCH(QString, start);
        QTemporaryDir outside;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(working.isEmpty() ? outside.path() : m_fixture->path(working)));
        createWindows();
        QDir::setCurrent(before);
        showQueryWindow();
        QCOMPARE(Form4->findChild<TDirectoryListBox *>("DirectoryListBox1")->Directory(), start);
        QCOMPARE(Form4->FileListBox1->Directory(), start);
        QCOMPARE(control<QComboBox>(Form4, "DriveComboBox1")->currentText().left(2), QStringLiteral("c:"));
    }

    // A person at the keyboard opens a directory with Enter, as a double click does: Down to a
    // subdirectory, Up to the directory above.
    void directoryListOpensOnEnter_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter of the keypad") << int(Qt::Key_Enter);
    }

    void directoryListOpensOnEnter()
    {
        QFETCH(int, key);
        createWindows();
        showQueryWindow();
        auto *directories = Form4->findChild<TDirectoryListBox *>("DirectoryListBox1");
        directories->SetDirectory(m_fixture->path(QStringLiteral("quenbrix/kelmor")));
        QVERIFY(QTest::qWaitForWindowActive(Form4));
        directories->setFocus();
        QVERIFY(directories->hasFocus());
        QTest::keyClick(directories, Qt::Key_End);
        QTest::keyClick(directories, Qt::Key(key));
        QCOMPARE(directories->Directory(), QStringLiteral("c:\\quenbrix\\kelmor\\tarvelon"));
        QCOMPARE(Form4->FileListBox1->Directory(), QStringLiteral("c:\\quenbrix\\kelmor\\tarvelon"));
        QVERIFY(directories->hasFocus());
        QTest::keyClick(directories, Qt::Key_Up);
        QTest::keyClick(directories, Qt::Key(key));
        QCOMPARE(directories->Directory(), QStringLiteral("c:\\quenbrix\\kelmor"));
        QVERIFY(m_boxes->boxes.empty());
    }

    void driveBoxSwitchesToTheDrive()
    {
        createWindows();
        showQueryWindow();
        auto *drives = Form4->findChild<TDriveComboBox *>("DriveComboBox1");
        const QStringList roots = drives->Roots();
        QCOMPARE(roots.first(), QStringLiteral("/"));
        const int driveC = int(roots.indexOf(QStringLiteral("c:\\")));
        QVERIFY(driveC >= 0);
        QCOMPARE(drives->itemText(driveC), QStringLiteral("c:  %1").arg(QDir::cleanPath(m_fixture->root())));
        QCOMPARE(drives->currentIndex(), driveC);
        // The host's folders are reached through "/" alone, natively named.
        emit drives->activated(0);
        auto *directories = Form4->findChild<TDirectoryListBox *>("DirectoryListBox1");
        QCOMPARE(directories->item(0)->data(Qt::UserRole).toString(), QStringLiteral("/"));
        directories->SetDirectory(QDir::tempPath());
        QCOMPARE(directories->Directory(), QDir::cleanPath(QDir::tempPath()));
        QCOMPARE(drives->currentIndex(), 0);
        // Back on C:, at the directory it was left at; the pick is gone from the memo.
        Form4->Memo1->SetLine(0, QStringLiteral("vorher"));
        emit drives->activated(driveC);
        QCOMPARE(directories->Directory(), QStringLiteral("c:\\quenbrix\\kelmor\\tarvelon"));
        QCOMPARE(Form4->FileListBox1->Directory(), QStringLiteral("c:\\quenbrix\\kelmor\\tarvelon"));
        QCOMPARE(line0(), QStringLiteral("SELECT * FROM \"\""));
    }

    // A drive mapped to a directory that is not there says so; the drive chosen before stays.
    void driveMappedToNothingSaysSo()
    {
        qputenv("DATBROWSER_DRIVE_D", m_fixture->path(QStringLiteral("gibt-es-nicht")).toUtf8());
        createWindows();
        showQueryWindow();
        auto *drives = Form4->findChild<TDriveComboBox *>("DriveComboBox1");
        const int driveC = int(drives->Roots().indexOf(QStringLiteral("c:\\")));
        emit drives->activated(driveC);
        const QString before = Form4->FileListBox1->Directory();
        const int driveD = int(drives->Roots().indexOf(QStringLiteral("d:\\")));
        QVERIFY(driveD >= 0);
        drives->setCurrentIndex(driveD);
        emit drives->activated(driveD);
        qunsetenv("DATBROWSER_DRIVE_D");
        QCOMPARE(m_boxes->boxes.size(), std::size_t(1));
        QCOMPARE(m_boxes->boxes[0].Text, QStringLiteral("Das Laufwerk D: ist keinem vorhandenen Verzeichnis zugeordnet (%1 fehlt).")
                                              .arg(m_fixture->path(QStringLiteral("gibt-es-nicht"))));
        QCOMPARE(drives->currentIndex(), driveC);
        QCOMPARE(Form4->FileListBox1->Directory(), before);
    }

    // A file at the root of a drive is named with one separator between the root and its name,
    // however the root was given.
    void pickAtTheRootHasNoDoubledSeparator_data()
    {
        QTest::addColumn<QString>("root");
        QTest::newRow("the drive's root") << "c:\\";
        QTest::newRow("without its separator") << "C:";
        QTest::newRow("natively, with a separator") << "%ROOT%/";
    }

    void pickAtTheRootHasNoDoubledSeparator()
    {
        QFETCH(QString, root);
        QVERIFY(QFile(m_fixture->path(QStringLiteral("wurzel.db"))).open(QIODevice::WriteOnly));
        createWindows();
        showQueryWindow();
        Form4->findChild<TDirectoryListBox *>("DirectoryListBox1")
            ->SetDirectory(root.replace(QLatin1String("%ROOT%"), QDir::cleanPath(m_fixture->root())));
        pick(QStringLiteral("wurzel.db"));
        QCOMPARE(line0(), QStringLiteral("SELECT * FROM \"c:\\wurzel.db\""));
    }

    // A directory that the database map puts on a server is on its drive whether or not a folder
    // stands for it: the drive box lists the drive, the directory list leads to it, and its file
    // list shows the schema's tables as the table files they stand for, ready to pick and run.
    void serverDirectoryWithoutAFolder_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("folder"); // the drive's folder: "root" (there), "missing", "" (not mapped)
        QTest::addColumn<QString>("written"); // the map's directory after the letter
        QTest::newRow("on drive C:, its folder there") << "c" << "root" << ":\\zentrale\\daten";
        QTest::newRow("on a drive whose folder is missing") << "d" << "missing" << ":\\zentrale\\daten";
        QTest::newRow("on a letter that only the map names") << "e" << "" << ":\\zentrale\\daten";
        QTest::newRow("written with a step back, another case") << "c" << "root" << ":/Zentrale/neben/../daten/";
    }

    void serverDirectoryWithoutAFolder()
    {
        QFETCH(QString, letter);
        QFETCH(QString, folder);
        QFETCH(QString, written);
        ServerFixture server;
        server.exec(QStringLiteral("CREATE TABLE kunden (Nr integer PRIMARY KEY, Name varchar(20));"
                                   "INSERT INTO kunden VALUES (1, 'Abel'), (2, 'Berg');"
                                   "CREATE TABLE \"Rechnungen\" (Nr integer PRIMARY KEY)"));
        server.writeMap(QStringLiteral("[%1%2]\nserver = %3\nschema = %4\n")
                            .arg(letter, written, ServerFixture::connectionString(), server.schema()));
        const QByteArray drive = "DATBROWSER_DRIVE_" + letter.toUpper().toLatin1();
        if (folder == QLatin1String("missing"))
            qputenv(drive, m_fixture->path(QStringLiteral("gibt-es-nicht")).toUtf8());
        createWindows();
        showQueryWindow();
        auto *drives = Form4->findChild<TDriveComboBox *>("DriveComboBox1");
        const int index = int(drives->Roots().indexOf(letter + QStringLiteral(":\\")));
        QVERIFY(index >= 0);
        emit drives->activated(index);
        QCOMPARE(m_boxes->boxes.size(), std::size_t(0));
        auto *directories = Form4->findChild<TDirectoryListBox *>("DirectoryListBox1");
        QCOMPARE(directories->item(0)->data(Qt::UserRole).toString(), letter + QStringLiteral(":\\"));
        emit directories->itemDoubleClicked(directories->item(0));
        // Down the tree by double clicks, as a person goes.
        const QString top = written.contains(QLatin1String("Zentrale")) ? QStringLiteral("Zentrale") : QStringLiteral("zentrale");
        for (const QString &step : {top, QStringLiteral("daten")}) {
            const QString path = directories->Directory() + (directories->Directory().endsWith(QLatin1Char('\\')) ? "" : "\\") + step;
            QListWidgetItem *line = nullptr;
            for (int i = 0; i < directories->count(); ++i) {
                if (directories->item(i)->data(Qt::UserRole).toString() == path)
                    line = directories->item(i);
            }
            QVERIFY2(line, qPrintable(path));
            emit directories->itemDoubleClicked(line);
        }
        QCOMPARE(Form4->FileListBox1->Directory(), letter + QStringLiteral(":\\") + top + QStringLiteral("\\daten"));
        QStringList names;
        for (int i = 0; i < Form4->FileListBox1->count(); ++i)
            names << Form4->FileListBox1->item(i)->text();
        QCOMPARE(names, (QStringList{"kunden.db", "Rechnungen.db"}));
        pick(QStringLiteral("kunden.db"));
        QCOMPARE(line0(), QStringLiteral("SELECT * FROM \"%1:\\%2\\daten\\kunden.db\"").arg(letter, top));
        run();
        qunsetenv(drive);
        QCOMPARE(m_boxes->boxes.size(), std::size_t(0));
        QCOMPARE(gridRows(), 2);
    }

    // A server directory whose server cannot be reached shows no files after its box: not those of
    // a local folder of the same name, which a run would not reach.
    void unreachableServerDirectoryShowsNoFiles()
    {
        QTemporaryDir map;
        QFile file(map.filePath(QStringLiteral("databases.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[c:\\quenbrix\\kelmor\\tarvelon]\nserver = host=/nirgends/dort dbname=x connect_timeout=2\n");
        file.close();
        qputenv("DATBROWSER_DATABASES", file.fileName().toUtf8());
        createWindows();
        showQueryWindow();
        m_boxes->boxes.clear();
        Form4->findChild<TDirectoryListBox *>("DirectoryListBox1")->SetDirectory(QStringLiteral("c:\\quenbrix\\kelmor\\database"));
        Form4->findChild<TDirectoryListBox *>("DirectoryListBox1")->SetDirectory(QStringLiteral("c:\\quenbrix\\kelmor\\tarvelon"));
        QCOMPARE(m_boxes->boxes.size(), std::size_t(1));
        QVERIFY2(m_boxes->boxes[0].Text.contains(QLatin1String("nicht zu erreichen")), qPrintable(m_boxes->boxes[0].Text));
        QCOMPARE(Form4->FileListBox1->count(), 0);
    }

    // Only the first line changes, however long it was; the others stay.
    void pickKeepsTheFurtherLines()
    {
        createWindows();
        showQueryWindow();
        const QString longFirst = QStringLiteral("SELECT * FROM \"") + QString(300, QLatin1Char('x')) + QStringLiteral("\"");
        Form4->Memo1->SetLines({longFirst, QStringLiteral("WHERE Nr > 3"), QStringLiteral("ORDER BY Wort")});
        Form4->findChild<TDirectoryListBox *>("DirectoryListBox1")->SetDirectory(m_tarvelon);
        pick(QStringLiteral("WOERTER.DB"));
        const QStringList lines = Form4->Memo1->Lines();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("SELECT * FROM \"c:\\quenbrix\\kelmor\\tarvelon\\WOERTER.DB\""));
        QCOMPARE(lines.mid(1), (QStringList{"WHERE Nr > 3", "ORDER BY Wort"}));
    }

    void aFileNameWithADoubleQuoteStaysOneName()
    {
        const QString dir = m_fixture->dir(QStringLiteral("quoted"));
        TableFixture::exec(QDir(dir).filePath(QStringLiteral("a\"b.db")),
                           QStringLiteral("CREATE TABLE t (x); INSERT INTO t VALUES (1), (2);"));
        TableFixture::exec(QDir(dir).filePath(QStringLiteral("a.db")), QStringLiteral("CREATE TABLE t (x);"));
        createWindows();
        showQueryWindow();
        Form4->findChild<TDirectoryListBox *>("DirectoryListBox1")->SetDirectory(dir);
        pick(QStringLiteral("a\"b.db"));
        QCOMPARE(line0(), QStringLiteral("SELECT * FROM \"c:\\quoted\\a\"\"b.db\""));
        run();
        QVERIFY(m_boxes->boxes.empty());
        QCOMPARE(gridRows(), 2);
    }

    // Database errors that are not engine errors end the run silently, with the grid empty.
    void silentFailures_data()
    {
        QTest::addColumn<QStringList>("memo");
        QTest::newRow("silent-1 empty memo") << QStringList{};
        QTest::newRow("silent-2 parameter marker") << QStringList{"SELECT * FROM woerter.db", "WHERE Wort = :wort"};
        QTest::newRow("silent-3 no result set") << QStringList{"UPDATE woerter.db SET Bedeutung = 'neu'"};
    }

    void silentFailures()
    {
        QFETCH(QStringList, memo);
        createWindows();
        showQueryWindow();
        Form4->Memo1->SetLines(memo);
        run();
        QVERIFY(m_boxes->boxes.empty());
        QVERIFY(!Form4->Query1->Active());
        QCOMPARE(gridRows(), 0);
        QCOMPARE(Form4->Memo1->Lines(), memo);
    }

    void anUpdateIsCarriedOut()
    {
        createWindows();
        Form4->Memo1->SetLines({QStringLiteral("UPDATE \"WOERTER.DB\" SET Bedeutung = 'neu' WHERE Wort = 'Baum'")});
        run();
        QVERIFY(m_boxes->boxes.empty());
        QCOMPARE(TableFixture::read(QDir(m_tarvelon).filePath("WOERTER.DB"), "SELECT Bedeutung FROM woerter WHERE Wort = 'Baum'"),
                 QStringLiteral("neu"));
    }

    void anEngineErrorShowsItsBox()
    {
        createWindows();
        Form4->Memo1->SetLines({QStringLiteral("SELECT Farbe FROM \"WOERTER.DB\"")});
        run();
        QCOMPARE(m_boxes->boxes.size(), std::size_t(1));
        QCOMPARE(m_boxes->boxes[0].Text, QStringLiteral("Die Spalte 'Farbe' gibt es nicht (no such column: Farbe)."));
        QCOMPARE(m_boxes->boxes[0].Caption, m_application->Title());
        QCOMPARE(gridRows(), 0);
    }

    void runTwiceShowsTheFreshResult()
    {
        createWindows();
        showQueryWindow();
        Form4->Memo1->SetLines({QStringLiteral("SELECT * FROM \"WOERTER.DB\"")});
        run();
        QCOMPARE(gridRows(), 36);
        TableFixture::exec(QDir(m_tarvelon).filePath("WOERTER.DB"), QStringLiteral("DELETE FROM woerter WHERE Wort > 'S'"));
        run();
        QCOMPARE(gridRows(), 27);
        QVERIFY(m_boxes->boxes.empty());
    }

    void hidingAndShowingKeepsEverything()
    {
        createWindows();
        showQueryWindow();
        Form4->Memo1->SetLines({QStringLiteral("SELECT Wort FROM woerter.db WHERE Wort < 'C'")});
        run();
        const QRect placement(Form4->Left(), Form4->Top(), Form4->Width(), Form4->Height());
        Form4->close();
        showQueryWindow();
        QCOMPARE(QRect(Form4->Left(), Form4->Top(), Form4->Width(), Form4->Height()), placement);
        QCOMPARE(Form4->Memo1->Lines(), QStringList{QStringLiteral("SELECT Wort FROM woerter.db WHERE Wort < 'C'")});
        QVERIFY(Form4->Query1->Active());
        QCOMPARE(gridRows(), 6);
        QVERIFY(!m_application->Terminated());
    }

    // The start-up result shows its first rows at once and is read to its end between events,
    // under the busy cursor; Ctrl+End meanwhile goes to the last record once it is read. Then no
    // lock is left on the file.
    void resultIsReadBetweenEvents()
    {
        TableFixture::exec(QDir(m_tarvelon).filePath("WOERTER.DB"),
                           QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                                          "INSERT INTO woerter SELECT 'W' || i, NULL FROM n"));
        createWindows();
        auto *grid = control<TDBGrid>(Form4, "DBGrid1");
        QVERIFY(Form4->Query1->Reading());
        QCOMPARE(Form4->cursor().shape(), Qt::BusyCursor);
        showQueryWindow();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        // At once, from a count and a window of the same snapshot, while the reading goes on.
        QCOMPARE(grid->CurrentRow(), 200035);
        QVERIFY(Form4->Query1->Reading());
        QTRY_VERIFY(!Form4->Query1->Reading());
        QCOMPARE(grid->RowCount(), 200036);
        QTRY_COMPARE(grid->CurrentRow(), 200035);
        QVERIFY(Form4->Query1->Eof());
        QCOMPARE(Form4->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(writeByAnotherProgram(QDir(m_tarvelon).filePath("WOERTER.DB")), SQLITE_OK);
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(grid->CurrentRow(), 0);
        QVERIFY(Form4->Query1->Bof());
        // The row header holds the rows on screen alone, however many the result has; run again on
        // a small result, it lays out the new rows as the first one did.
        QVERIFY(grid->verticalHeader()->count() <= grid->PageRows() + 1);
        const int rowHeight = grid->rowHeight(0);
        Form4->Memo1->SetLines({QStringLiteral("SELECT Wort FROM woerter.db WHERE Wort < 'C'")});
        run();
        QCOMPARE(gridRows(), 6);
        QCOMPARE(grid->verticalHeader()->count(), 6);
        QCOMPARE(grid->rowHeight(5), rowHeight);
        QCOMPARE(grid->verticalHeader()->width(), 12);
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(grid->CurrentRow(), 5);
        QVERIFY(m_boxes->boxes.empty());
    }

    // Escape stops an endless result where it is; Ctrl+End then lands on the last row read.
    void escapeStopsAnEndlessResult()
    {
        createWindows();
        showQueryWindow();
        Form4->Memo1->SetLines({QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c")});
        run();
        auto *grid = control<TDBGrid>(Form4, "DBGrid1");
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QTRY_VERIFY(grid->RowCount() > 10000);
        QTest::keyClick(grid, Qt::Key_Escape);
        QVERIFY(!Form4->Query1->Reading());
        const int rows = grid->RowCount();
        QTRY_COMPARE(grid->CurrentRow(), rows - 1);
        QCOMPARE(Form4->Query1->FieldByName("x")->AsInteger(), rows);
        QCOMPARE(Form4->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(m_boxes->boxes.empty());
    }

    // Numbers to the right; binary values as (BLOB); a cut value whole in its tooltip.
    void gridCellsShowTheirValues()
    {
        TDBGrid *grid = showResultOf(QStringLiteral("SELECT 42 AS Zahl, x'00ff41' AS Daten, 'große Pflanze' AS "
                                                    "Eigenschaften, printf('%.*c', 2000, 'y') AS Lang"));
        QVERIFY(!Form4->Query1->Reading());
        QAbstractItemModel *model = grid->model();
        QCOMPARE(model->data(model->index(0, 0), Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
        QCOMPARE(model->data(model->index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("(BLOB)"));
        QCOMPARE(model->data(model->index(0, 2), Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignLeft));
        QCOMPARE(model->data(model->index(0, 3), Qt::ToolTipRole).toString(), QString(2000, QLatin1Char('y')));
    }

    // Each column as wide as the widest of the rows first shown and its title, at most half the
    // grid: a computed number is narrow, a long text takes the room beside it, a value longer than
    // its field's declared size is not cut, a row far below does not count. A double click on a
    // border fits the column to the rows in view, past half the grid too.
    void gridColumnsFitWhatTheyHold_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("fits"); // for each column, the text it fits, or "HALF"
        // Zimmermann is the last of the twelve rows, read after the first.
        QTest::newRow("a computed number") << "SELECT length(Famname) AS Länge, Famname FROM \"%DB%/namen.db\""
                                           << QStringList{"Länge", "Zimmermann"};
        QTest::newRow("a long text beside a short one")
            << "SELECT 'kurz' AS a, printf('%.*c', 300, 'x') AS b" << QStringList{"kurz", "HALF"};
        QTest::newRow("a value longer than its declared size")
            << "SELECT v FROM \"%DB%/kurz.db\"" << QStringList{"ein Wert von zwanzig Zeichen"};
        QTest::newRow("a text of two lines, side by side")
            << "SELECT 'erste Zeile' || char(10) || 'zweite' AS m" << QStringList{"erste Zeile \u00b6 zweite"};
        QTest::newRow("a long value far below")
            << "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 300) "
               "SELECT CASE WHEN i = 300 THEN printf('%.*c', 100, 'w') ELSE 'kurz' END AS t FROM k"
            << QStringList{"kurz"};
    }

    void gridColumnsFitWhatTheyHold()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, fits);
        TableFixture::exec(QDir(m_database).filePath(QStringLiteral("kurz.db")),
                           QStringLiteral("CREATE TABLE kurz (v VARCHAR(5)); INSERT INTO kurz VALUES ('ein Wert von zwanzig Zeichen');"));
        TDBGrid *grid = showResultOf(QString(sql).replace(QLatin1String("%DB%"), m_database));
        QVERIFY(!Form4->Query1->Reading());
        QVERIFY2(m_boxes->boxes.empty(), m_boxes->boxes.empty() ? "" : qPrintable(m_boxes->boxes.front().Text));
        QCOMPARE(grid->model()->columnCount(), fits.size());
        const QFontMetrics cells = grid->fontMetrics();
        const QFontMetrics titles(grid->horizontalHeader()->font());
        for (int column = 0; column < fits.size(); ++column) {
            const int width = grid->columnWidth(column);
            if (fits[column] == QLatin1String("HALF")) {
                QCOMPARE(width, grid->viewport()->width() / 2);
                continue;
            }
            // The text and the cell's margins, and no more.
            const int text = std::max(cells.horizontalAdvance(fits[column]), titles.horizontalAdvance(fits[column]));
            QVERIFY2(width >= text && width <= text + 30,
                     qPrintable(QStringLiteral("%1: %2 for %3 px of text").arg(column).arg(width).arg(text)));
        }
        const int last = fits.size() - 1;
        grid->setColumnWidth(last, 10);
        emit grid->horizontalHeader()->sectionHandleDoubleClicked(last);
        if (fits[last] == QLatin1String("HALF"))
            QVERIFY(grid->columnWidth(last) > grid->viewport()->width() / 2);
        else
            QVERIFY(grid->columnWidth(last) >= cells.horizontalAdvance(fits[last]));
    }

    // Ctrl+A and Ctrl+C: the result as tab-separated text, titles first, byte for byte, as a
    // spreadsheet pastes it: a cell with a tab, a line break or a quote in quotes (its quotes
    // doubled), numbers as the grid shows them, NULL empty, a long text whole.
    void copyingTheResult()
    {
        TDBGrid *grid = showResultOf(QStringLiteral("SELECT 1 AS Nr, 'Größe' AS \"Name mit Leerzeichen\", 2.5 AS Wert, "
                                               "NULL AS Leer, x'0041' AS Daten, 'mit' || char(9) || 'Tab' AS Text "
                                               "UNION ALL SELECT 2, 'sagt \"ja\"', -1e300, '', x'', 'zwei' || char(10) || "
                                               "'Zeilen' UNION ALL SELECT 3, printf('%.*c', 1500, 'z'), 0, NULL, NULL, ''"));
        QVERIFY(!Form4->Query1->Reading());
        QVERIFY(QTest::qWaitForWindowActive(Form4));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
        const QByteArray expected = "Nr\tName mit Leerzeichen\tWert\tLeer\tDaten\tText\n"
                                    "1\tGr\xc3\xb6\xc3\x9f" "e\t2,5\t\t(BLOB)\t\"mit\tTab\"\n"
                                    "2\t\"sagt \"\"ja\"\"\"\t-1,0e+300\t\t(BLOB)\t\"zwei\nZeilen\"\n"
                                    "3\t" + QByteArray(1500, 'z') + "\t0\t\t\t\n";
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")), expected);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8(expected));

        // Without Ctrl+A, the rows selected: the current one, and more with Shift.
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Up);
        QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8(expected.left(expected.indexOf("3\t"))));
        QVERIFY(m_boxes->boxes.empty());
    }

    // Copying many rows takes a while: the busy cursor shows, and Escape stops it, leaving the
    // clipboard as it was.
    void escapeStopsALongCopy()
    {
        TDBGrid *grid = showResultOf(QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k "
                                                    "WHERE i < 1000000) SELECT i, 'Zeile ' || i AS t FROM k"));
        QVERIFY(!Form4->Query1->Reading());
        QVERIFY(QTest::qWaitForWindowActive(Form4));
        QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
        // As a person would: Escape once the wait cursor shows.
        bool waitCursorSeen = false;
        QTimer watch;
        watch.setInterval(20);
        connect(&watch, &QTimer::timeout, grid, [&] {
            const QCursor *cursor = QGuiApplication::overrideCursor();
            if (waitCursorSeen || !cursor || cursor->shape() != Qt::WaitCursor)
                return;
            waitCursorSeen = true;
            QTest::keyClick(grid, Qt::Key_Escape);
        });
        watch.start();
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
        watch.stop();
        QVERIFY(waitCursorSeen);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("vorher"));
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QVERIFY(m_boxes->boxes.empty());
    }

    // A cell shows the start of a long value; the data set keeps it whole.
    void longValuesAreCutInTheirCells()
    {
        createWindows();
        showQueryWindow();
        Form4->Memo1->SetLines({QStringLiteral("SELECT printf('%.*c', 3000000, 'x') || 'Ende' AS lang")});
        run();
        QTRY_VERIFY(!Form4->Query1->Reading());
        QAbstractItemModel *model = control<TDBGrid>(Form4, "DBGrid1")->model();
        const QString shown = model->data(model->index(0, 0), Qt::DisplayRole).toString();
        QVERIFY(shown.size() <= 1001);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QCOMPARE(Form4->Query1->FieldByName("lang")->AsString().size(), 3000004);
        QVERIFY(m_boxes->boxes.empty());
    }

    // A failure while the grid paints (its table file replaced underneath) is shown once, after
    // the paint, not swallowed and not repeated at every paint.
    void failureWhilePaintingIsShownOnce()
    {
        createWindows();
        Form3->Show();
        const QString persons = QDir(m_database).filePath("namen.db");
        const QString fresh = persons + ".neu";
        QVERIFY(QFile::copy(persons, fresh));
        QVERIFY(QFile::remove(persons));
        QVERIFY(QFile::rename(fresh, persons));
        auto *grid = Form3->findChild<TDBGrid *>("DBGrid1");
        grid->resize(400, 200);
        grid->grab();
        QTRY_COMPARE(m_boxes->boxes.size(), std::size_t(1));
        QVERIFY(m_boxes->boxes[0].Text.contains(QStringLiteral("wurde ersetzt oder gelöscht")));
        grid->grab();
        QTest::qWait(20);
        QCOMPARE(m_boxes->boxes.size(), std::size_t(1));
    }

    void typingIntoTheGridChangesNothing()
    {
        createWindows();
        showQueryWindow();
        auto *grid = control<TDBGrid>(Form4, "DBGrid1");
        const QModelIndex cell = grid->model()->index(0, 0);
        QVERIFY(!(grid->model()->flags(cell) & Qt::ItemIsEditable));
        QVERIFY(!grid->model()->setData(cell, QStringLiteral("Zaun")));
        grid->setCurrentIndex(cell);
        QTest::keyClicks(grid, QStringLiteral("Zaun"));
        QCOMPARE(cell.data().toString(), QStringLiteral("Abend"));
        QCOMPARE(TableFixture::read(QDir(m_tarvelon).filePath("WOERTER.DB"), "SELECT count(*) FROM woerter WHERE Wort = 'Zaun'"),
                 QStringLiteral("0"));
    }

private:
    // The query window shown, its grid at a known size, with the result of sql read to its end.
    TDBGrid *showResultOf(const QString &sql)
    {
        createWindows();
        showQueryWindow();
        auto *grid = control<TDBGrid>(Form4, "DBGrid1");
        grid->resize(700, 300);
        Form4->Memo1->SetLines({sql});
        run();
        // The caller checks that the reading ended.
        (void)QTest::qWaitFor([] { return !Form4->Query1->Reading(); }, 30000);
        return grid;
    }

    void showQueryWindow()
    {
        Form2->findChild<TSpeedButton *>("SpeedButton1")->click();
        QVERIFY(Form4->isVisible());
    }

    std::unique_ptr<TableFixture> m_fixture;
    QString m_database;
    QString m_tarvelon;
    std::unique_ptr<TApplication> m_application;
    std::unique_ptr<BoxRecorder> m_boxes;
};

PLATFORM_TEST_MAIN(tst_QueryWindow)
#include "tst_querywindow.moc"
