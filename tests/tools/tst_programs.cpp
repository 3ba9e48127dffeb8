// The programs from outside, as a person starts them from a terminal or the menu: their options
// and exit codes where there is no display, and a new user's first start.
#include "SampleTables.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

namespace {

// The macros have to expand to string literals, since QStringLiteral takes nothing else. The last
// return serves every name not tested above it, so a further program needs a branch of its own
// before that line.
QString program(const QString &name)
{
    if (name == QLatin1String("datbrowser"))
        return QStringLiteral(DATBROWSER_PROGRAM);
    if (name == QLatin1String("antwalk"))
        return QStringLiteral(ANTWALK_PROGRAM);
    if (name == QLatin1String("tablequery"))
        return QStringLiteral(TABLEQUERY_PROGRAM);
    return QStringLiteral(MAKETABLES_PROGRAM);
}

// The persons in a sample table file, or -1 where it cannot be read.
int personsIn(const QString &path)
{
    sqlite3 *db = nullptr;
    int count = -1;
    // Opened read-only, a missing file is an error and is not created as an empty database, so the
    // count stays -1.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        // SQLite reads the file only when it needs the schema, so a file that is no database, or
        // one without the table, fails here and not at the open. The count then keeps its -1.
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM namen", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        // After a failed prepare the statement is null, which finalize accepts. It has to come
        // before the close, because sqlite3_close refuses a connection that still has statements.
        sqlite3_finalize(statement);
    }
    // Needed after a failed open too: SQLite usually hands out a handle even then, and closing a
    // null one does nothing.
    sqlite3_close(db);
    return count;
}

// Sets an environment variable for one test and puts the old value back after it.
class ScopedEnv
{
public:
    // The initializers read the old state before the body changes it. m_had is kept apart from
    // m_old because qgetenv returns an empty array both for an unset variable and for one set to
    // nothing. Only the pointer to the name is stored, so the name must outlive the object, as a
    // literal does.
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        // A null array removes the variable; an empty one that is not null sets it to the empty
        // string.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

// Checks the programs in two ways. Most tests start a program as a child process with an
// environment built for it and judge its exit code, its output or the files it makes.
// firstStartOnlyForANewUser instead calls the sample table code inside the test process, so it
// changes the test's own environment through ScopedEnv. Each test works below a temporary
// directory of its own where it needs files, and no test depends on another having run.
class tst_Programs : public QObject
{
    Q_OBJECT

private slots:
    // Answered before any window: no display is set, and a wrong call is a German usage message.
    void options_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out"); // a pattern that standard output matches
        QTest::addColumn<QString>("err"); // and standard error

        // Matches empty output: an answer goes to one stream and the other stays silent.
        const QString none = QStringLiteral("^$");
        QTest::newRow("datbrowser --help") << "datbrowser" << QStringList{"--help"} << 0
                                           << "^Aufruf: datbrowser\\n.*DATBROWSER_DRIVE_C.*databases\\.ini" << none;
        QTest::newRow("datbrowser -h") << "datbrowser" << QStringList{"-h"} << 0 << "^Aufruf: datbrowser\\n" << none;
        QTest::newRow("datbrowser --version") << "datbrowser" << QStringList{"--version"} << 0 << "^datbrowser \\d+\\.\\d+\\n$" << none;
        QTest::newRow("datbrowser -v") << "datbrowser" << QStringList{"-v"} << 0 << "^datbrowser \\d+\\.\\d+\\n$" << none;
        // A wrong call exits with 2, leaves standard output empty and writes one line of complaint
        // followed by the usage text to standard error.
        QTest::newRow("datbrowser a directory") << "datbrowser" << QStringList{"/srv/personal"} << 2 << none
                                                << "^datbrowser: das Programm nimmt keine Argumente an \\('/srv/personal'\\)[^\\n]*\\nAufruf: ";
        QTest::newRow("datbrowser an unknown option") << "datbrowser" << QStringList{"--verbose"} << 2 << none
                                                      << "^datbrowser: unbekannte Option '--verbose'\\nAufruf: ";
        // Each option is valid alone; together they are refused, and the message names the first.
        QTest::newRow("datbrowser two options") << "datbrowser" << QStringList{"--help", "--version"} << 2 << none
                                                << "^datbrowser: '--help' steht allein, ohne weitere Argumente\\nAufruf: ";
        QTest::newRow("antwalk --help") << "antwalk" << QStringList{"--help"} << 0 << "^Aufruf: antwalk\\n.*Langtons Ameise" << none;
        QTest::newRow("antwalk -v") << "antwalk" << QStringList{"-v"} << 0 << "^antwalk \\d+\\.\\d+\\n$" << none;
        QTest::newRow("antwalk a stray word") << "antwalk" << QStringList{"los"} << 2 << none << "^antwalk: [^\\n]*\\nAufruf: ";
        QTest::newRow("tablequery -h") << "tablequery" << QStringList{"-h"} << 0
                                       << "^Aufruf: tablequery.*Datenbankserver.*PGPASSWORD" << none;
        QTest::newRow("tablequery -v") << "tablequery" << QStringList{"-v"} << 0 << "^tablequery \\d+\\.\\d+\\n$" << none;
        QTest::newRow("maketables -h") << "maketables" << QStringList{"-h"} << 0
                                       << "^Aufruf: maketables.*Datenbankserver.*databases\\.ini" << none;
        QTest::newRow("maketables -v") << "maketables" << QStringList{"-v"} << 0 << "^maketables \\d+\\.\\d+\\n$" << none;
    }

    void options()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Only the child's copy loses these. QT_QPA_PLATFORM goes too, because an inherited
        // "offscreen" would let a program open windows without a display and hide that it answered
        // too late.
        for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QLatin1String(variable));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program(name), arguments);
        QVERIFY(process.waitForFinished(20000));
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        // Comes before the exit code, which means nothing after a crash.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        // Here the dot also matches line breaks, so "Aufruf: ... databases\.ini" can span a usage
        // text of many lines. The error patterns are matched without that option and spell out
        // their line breaks.
        QVERIFY2(QRegularExpression(out, QRegularExpression::DotMatchesEverythingOption).match(output).hasMatch(), qPrintable(output));
        QVERIFY2(QRegularExpression(err).match(errors).hasMatch(), qPrintable(errors));
    }

    // A new user starts the installed program from the menu: the sample tables are made where drive
    // C: is to be, and the record editor opens on them.
    void firstStartMakesSampleTables()
    {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DATBROWSER_DRIVE_C"));
        environment.remove(QStringLiteral("DATBROWSER_DATABASES"));
        // With this one set, the data directory would not lie below the temporary home, where the
        // test looks for it.
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program(QStringLiteral("datbrowser")), {});
        const QString drive = home.path() + QStringLiteral("/.local/share/datbrowser/drive_c/quenbrix/kelmor");
        // The program keeps running after its start, so there is no exit to wait for; the test
        // polls for this file instead.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(drive + QStringLiteral("/tarvelon/WOERTER.DB")), 20000);
        QCOMPARE(process.state(), QProcess::Running);
        // The process has to be gone before its tables are read and before the temporary home is
        // deleted.
        process.kill();
        process.waitForFinished();
        // Fails both for an unreadable file (-1) and for a table without rows (0).
        QVERIFY(personsIn(drive + QStringLiteral("/database/namen.db")) > 0);
    }

    // Only a new user's: a drive C: chosen by the user, one that exists (emptied on purpose, say), or
    // a directory that the database map puts on a server is left as it is.
    void firstStartOnlyForANewUser_data()
    {
        QTest::addColumn<QString>("situation");
        // Both the expected return value and whether WOERTER.DB exists; personsMade stands for
        // namen.db alone. With only the persons' directory on a server the row is true and false:
        // one file is made, the other left out.
        QTest::addColumn<bool>("made");
        QTest::addColumn<bool>("personsMade");
        QTest::newRow("new user") << "new" << true << true;
        QTest::newRow("drive C: chosen by the user") << "chosen" << false << false;
        QTest::newRow("drive C: exists, empty") << "exists" << false << false;
        QTest::newRow("no home") << "homeless" << false << false;
        QTest::newRow("persons on a server") << "server" << true << false;
        QTest::newRow("both on a server, in the map for every desk") << "desks" << false << false;
    }

    void firstStartOnlyForANewUser()
    {
        QFETCH(QString, situation);
        QFETCH(bool, made);
        QFETCH(bool, personsMade);
        QTemporaryDir dir;
        const QString data = dir.path() + QStringLiteral("/data");
        const QString drive = data + QStringLiteral("/datbrowser/drive_c");
        const QString chosen = dir.path() + QStringLiteral("/chosen");
        const QString map = dir.path() + QStringLiteral("/databases.ini");
        if (situation == QLatin1String("exists"))
            QVERIFY(QDir().mkpath(drive));
        // The administrator's map lies among the system's configuration directories; the user has none.
        const bool desks = situation == QLatin1String("desks");
        const QString systemMap = dir.path() + QStringLiteral("/xdg/datbrowser/databases.ini");
        QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/xdg/datbrowser")));
        // Outside the "server" and "desks" situations the map exists but stays empty, so it puts
        // no directory on a server.
        QFile mapFile(desks ? systemMap : map);
        QVERIFY(mapFile.open(QIODevice::WriteOnly));
        if (situation == QLatin1String("server") || desks)
            mapFile.write("[c:\\quenbrix\\kelmor\\database]\nserver = host=/nirgends dbname=personal\n");
        if (desks)
            mapFile.write("[c:\\quenbrix\\kelmor\\tarvelon]\nserver = host=/nirgends dbname=personal\n");
        // Writes out what QFile still buffers, before the map is read below.
        mapFile.close();
        // These last until the function returns, also when a failed check returns early, so no
        // row's settings reach the next.
        ScopedEnv driveC("DATBROWSER_DRIVE_C", situation == QLatin1String("chosen") ? chosen.toUtf8() : QByteArray());
        // Without a home both this and HOME are removed, since either could lead to a data
        // directory.
        ScopedEnv xdg("XDG_DATA_HOME", situation == QLatin1String("homeless") ? QByteArray() : data.toUtf8());
        ScopedEnv home("HOME", situation == QLatin1String("homeless") ? QByteArray() : dir.path().toUtf8());
        ScopedEnv databases("DATBROWSER_DATABASES", desks ? QByteArray() : map.toUtf8());
        ScopedEnv configHome("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
        // The map lies in the second directory of the list, so it is found only if the search goes
        // on past the first.
        ScopedEnv configDirs("XDG_CONFIG_DIRS", (QStringLiteral("/nirgends:") + dir.path() + QStringLiteral("/xdg")).toUtf8());

        QCOMPARE(sampletables::makeOnFirstStart(), made);
        QCOMPARE(QFile::exists(drive + QStringLiteral("/quenbrix/kelmor/tarvelon/WOERTER.DB")), made);
        QCOMPARE(QFile::exists(drive + QStringLiteral("/quenbrix/kelmor/database/namen.db")), personsMade);
        // Not even an empty drive directory may be left behind.
        if (desks)
            QVERIFY(!QFile::exists(drive));
        QVERIFY(!QFile::exists(chosen));
    }

    // SQLite's own temporary files (a sort's) lie in the temporary directory, not beside the table
    // file: where that directory's disk is full, the message names it, not the file's disk, which
    // has room.
    void fullTemporaryDirectoryIsNamed()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("daten"));
        QVERIFY(QDir().mkpath(data));
        sqlite3 *db = nullptr;
        sqlite3_open(QDir(data).filePath(QStringLiteral("gross.db")).toUtf8().constData(), &db);
        // Each v has 8 digits and 100 times 'x', so 100000 rows hold about 10.8 MB of text, far
        // more than the 1 MB disk below. 7919 shares no factor with 100000, so every remainder
        // occurs once and in scattered order: row 1 gives 00007919, row 13 gives 00002947.
        QCOMPARE(sqlite3_exec(db,
                              "CREATE TABLE gross(Nr INTEGER PRIMARY KEY, v TEXT);"
                              "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM r WHERE i < 100000)"
                              " INSERT INTO gross SELECT i, printf('%08d%.100c', (i * 7919) % 100000, 'x') FROM r",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
        const QString tmpdir = dir.filePath(QStringLiteral("tmp"));
        SmallDisk disk(tmpdir, "size=1m");
        SKIP_UNLESS_MOUNTED(disk);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), tmpdir);
        // SQLite looks at this variable before TMPDIR, so an inherited value would send the sort
        // to another disk.
        environment.remove(QStringLiteral("SQLITE_TMPDIR"));
        QProcess process;
        process.setProcessEnvironment(environment);
        // No index covers v, so the rows must be sorted, and a sort of this size spills into a
        // temporary file.
        process.start(program(QStringLiteral("tablequery")), {data, QStringLiteral("SELECT * FROM gross.db ORDER BY v DESC")});
        QVERIFY(process.waitForFinished(20000));
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(errors.startsWith(QStringLiteral("tablequery: Das Verzeichnis für temporäre Dateien '%1' ist voll").arg(tmpdir)),
                 qPrintable(errors));
        QVERIFY2(!errors.contains(QStringLiteral("gross.db")), qPrintable(errors));
    }
};

QTEST_GUILESS_MAIN(tst_Programs)
#include "tst_programs.moc"
