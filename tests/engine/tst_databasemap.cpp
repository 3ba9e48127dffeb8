// The map of server directories: what a databases.ini says, which directory names find a
// server, and the errors that name the file and the line.
#include "common/DatabaseMap.h"
#include "common/EngineError.h"
#include "TableFixture.h"

#include <QFile>
#include <QTest>

using namespace engine;

namespace {

// Which problem P is, as a number that a row of a test table can hold.
template <typename P>
int kind()
{
    // Wrapping a default-built problem in Problem selects its alternative, so the index depends on
    // the type alone and not on its fields. errors() compares it with the index of the problem
    // that load() threw.
    return int(Problem(P{}).index());
}

} // namespace

namespace {

// Writes the bytes unchanged, so the line numbers that errors_data() expects are those of the
// content itself. It returns a value, which rules out QVERIFY here, and a file that cannot be
// opened therefore ends the whole run through qFatal.
QString writeMap(const TableFixture &fixture, const QByteArray &content)
{
    const QString path = fixture.path(QStringLiteral("databases.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    // Nothing is flushed by hand: the QFile closes when the function returns, so the content is on
    // disk before the caller loads the map.
    file.write(content);
    return path;
}

} // namespace

// Writes small map files into a fresh fixture and checks what DatabaseMap makes of them: lookups
// by directory, the problem thrown for a bad file, and the place where the map is looked for.
// QtTest pairs each test with the _data function of the same name and runs it once per row. The
// last two tests set environment variables of the whole process, so each sets or clears the ones
// it depends on before it asks for a path.
class tst_DatabaseMap : public QObject
{
    Q_OBJECT

private slots:
    // Directory names that the drive map takes as one find the same server; others find none.
    void lookups_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("schema"); // "-": no server
        QTest::newRow("map-1 as listed") << "c:\\quenbrix\\kelmor\\database" << "personal";
        QTest::newRow("map-2 other case, slashes, closing separator") << "C:/Quenbrix/KELMOR/database/" << "personal";
        QTest::newRow("map-3 doubled separator") << "c:\\quenbrix\\\\kelmor\\database" << "personal";
        // An empty schema still means that a server was found: this section names none. Only "-"
        // stands for no server, and lookups() keeps the two apart with has_value().
        QTest::newRow("map-4 native path as listed") << "/srv/lager" << "";
        QTest::newRow("map-5 native paths keep their case") << "/srv/Lager" << "-";
        QTest::newRow("map-6 another directory") << "c:\\quenbrix\\kelmor\\tarvelon" << "-";
        QTest::newRow("map-7 a directory below a listed one") << "c:\\quenbrix\\kelmor\\database\\alt" << "-";
    }

    void lookups()
    {
        QFETCH(QString, directory);
        QFETCH(QString, schema);
        TableFixture fixture;
        // The text mixes what a map may hold: both comment signs, a blank line, a capitalised key,
        // and values with a '=' of their own. "server = service=kelmor" has to split at its first
        // '=' and give "service=kelmor".
        const QString path = writeMap(fixture, "; Server der Kelmor-Abteilung\n"
                                               "[c:\\quenbrix\\kelmor\\database]\n"
                                               "server = service=kelmor\n"
                                               "Schema = personal\n"
                                               "\n"
                                               "# ein zweiter\n"
                                               "[/srv/lager]\n"
                                               "server = postgresql://lager.example/lager?connect_timeout=5\n");
        const DatabaseMap map = DatabaseMap::load(path.toStdString());
        QCOMPARE(map.databases().size(), std::size_t(2));
        const std::optional<ServerDatabase> found = map.serverFor(directory.toStdString());
        QCOMPARE(found.has_value(), schema != "-");
        if (found) {
            QCOMPARE(QString::fromStdString(found->schema), schema);
            // The schema compared above already tells the two sections apart. This checks that the
            // connection came through whole, including every '=' after the first.
            QVERIFY(found->connection == "service=kelmor"
                    || found->connection == "postgresql://lager.example/lager?connect_timeout=5");
        }
    }

    // Anything the map does not understand fails the load, naming the file and the line; a line
    // that cannot be read is not repeated (it may hold a password).
    void errors_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("problem");
        QTest::addColumn<QStringList>("args"); // after the file's path
        QTest::newRow("err-1 unknown key") << QByteArray("[c:\\a]\nserver = x\nport = 5432\n") << kind<problem::MapUnknownKey>()
                                           << QStringList{"3", "port"};
        // The only argument is the line number 2. The word after "server" must not turn up in the
        // error, which the exact comparison in errors() ensures.
        QTest::newRow("err-2 line without '='") << QByteArray("[c:\\a]\nserver geheim\n") << kind<problem::MapBadLine>()
                                               << QStringList{"2"};
        // The key is everything before the first '=', here "server host". The password stands
        // behind that '=' and so stays out of the arguments.
        QTest::newRow("err-8 a key with a blank names the key alone")
            << QByteArray("[c:\\a]\nserver host=x password=geheim\n") << kind<problem::MapUnknownKey>()
            << QStringList{"2", "server host"};
        QTest::newRow("err-3 key before any section") << QByteArray("server = x\n") << kind<problem::MapBadLine>()
                                                      << QStringList{"1"};
        QTest::newRow("err-4 unclosed section") << QByteArray("[c:\\a\nserver = x\n") << kind<problem::MapBadLine>()
                                                << QStringList{"1"};
        // The second header is the first directory in another spelling: case, slashes and the
        // closing separator are folded before comparing. The error gives the line of the repeat
        // and the spelling used there.
        QTest::newRow("err-5 a directory twice") << QByteArray("[c:\\a]\nserver = x\n[C:/A/]\nserver = y\n")
                                                 << kind<problem::MapDirectoryTwice>() << QStringList{"3", "C:/A/"};
        QTest::newRow("err-6 a section without server") << QByteArray("[c:\\a]\nschema = s\n[c:\\b]\nserver = y\n")
                                                        << kind<problem::MapWithoutServer>() << QStringList{"1", "c:\\a"};
        // No further header follows here, so the end of the file has to complete the check of the
        // last section.
        QTest::newRow("err-7 the last section without server") << QByteArray("[c:\\a]\nserver = x\n[c:\\b]\n")
                                                               << kind<problem::MapWithoutServer>() << QStringList{"3", "c:\\b"};
    }

    void errors()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, problem);
        QFETCH(QStringList, args);
        TableFixture fixture;
        const QString path = writeMap(fixture, content);
        // No alternative has the index -1, so a load that throws nothing fails the comparison
        // below instead of passing unnoticed.
        int found = -1;
        QStringList named;
        try {
            DatabaseMap::load(path.toStdString());
        } catch (const EngineError &error) {
            QCOMPARE(error.code(), int(DatabaseMapCode));
            found = int(error.problem().index());
            for (const std::string &arg : argumentsOf(error.problem()))
                named << QString::fromStdString(arg);
        }
        QCOMPARE(found, problem);
        // The file's path comes first among the arguments and the row's own follow, so order and
        // number are checked along with the values.
        QCOMPARE(named, QStringList{path} + args);
    }

    // No map file: no server directories; the map's place follows the environment.
    void noFileAndTheDefaultPlace()
    {
        TableFixture fixture;
        QVERIFY(DatabaseMap::load(fixture.path(QStringLiteral("fehlt.ini")).toStdString()).databases().empty());
        qputenv("XDG_CONFIG_HOME", "/tmp/konfig");
        // The variable must be gone before the first comparison, because it takes precedence over
        // XDG_CONFIG_HOME, as the second comparison shows.
        qunsetenv("DATBROWSER_DATABASES");
        QCOMPARE(DatabaseMap::defaultPath(), std::string("/tmp/konfig/datbrowser/databases.ini"));
        qputenv("DATBROWSER_DATABASES", "/etc/datbrowser.ini");
        QCOMPARE(DatabaseMap::defaultPath(), std::string("/etc/datbrowser.ini"));
        qunsetenv("DATBROWSER_DATABASES");
    }

    // A map an administrator lays for every desk in the system's configuration directories serves
    // each user who has none of their own; the first directory of $XDG_CONFIG_DIRS that has one
    // wins, and a user's own map goes before all of them.
    void mapForEveryDesk()
    {
        TableFixture fixture;
        // QFile::open creates no directories, so all three must exist before write() is called,
        // although the map files themselves come later.
        const QString own = fixture.dir(QStringLiteral("home/.config/datbrowser")) + QStringLiteral("/databases.ini");
        const QString first = fixture.dir(QStringLiteral("etc/xdg-a/datbrowser")) + QStringLiteral("/databases.ini");
        const QString second = fixture.dir(QStringLiteral("etc/xdg-b/datbrowser")) + QStringLiteral("/databases.ini");
        qunsetenv("DATBROWSER_DATABASES");
        qputenv("XDG_CONFIG_HOME", fixture.path(QStringLiteral("home/.config")).toUtf8());
        // The list starts with a relative entry, which must not keep the search from reaching the
        // two absolute directories behind it.
        qputenv("XDG_CONFIG_DIRS", (QStringLiteral("relative/dir:") + fixture.path(QStringLiteral("etc/xdg-a")) + QLatin1Char(':')
                                    + fixture.path(QStringLiteral("etc/xdg-b")))
                                       .toUtf8());
        auto write = [](const QString &path, const QString &server) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("[c:\\quenbrix\\kelmor\\database]\nserver = %1\n").arg(server).toUtf8());
        };
        // With no map anywhere, the answer is still the user's own place and not an empty path.
        QCOMPARE(QString::fromStdString(DatabaseMap::defaultPath()), own);
        // The maps are written from the lowest precedence to the highest. Each new file has to
        // displace the one found before, and both defaultPath() and current() must notice it
        // without being told to reload.
        write(second, QStringLiteral("dbname=zweite"));
        QCOMPARE(QString::fromStdString(DatabaseMap::defaultPath()), second);
        QCOMPARE(DatabaseMap::current().serverFor("C:\\QUENBRIX\\kelmor\\database")->connection, std::string("dbname=zweite"));
        write(first, QStringLiteral("dbname=erste"));
        QCOMPARE(QString::fromStdString(DatabaseMap::defaultPath()), first);
        QCOMPARE(DatabaseMap::current().serverFor("c:\\quenbrix\\kelmor\\database")->connection, std::string("dbname=erste"));
        write(own, QStringLiteral("dbname=eigene"));
        QCOMPARE(QString::fromStdString(DatabaseMap::defaultPath()), own);
        QCOMPARE(DatabaseMap::current().serverFor("c:\\quenbrix\\kelmor\\database")->connection, std::string("dbname=eigene"));
        qunsetenv("XDG_CONFIG_DIRS");
    }
};

// A class with Q_OBJECT in a .cpp file needs its moc output included after the class, which the
// next line does.
QTEST_GUILESS_MAIN(tst_DatabaseMap)
#include "tst_databasemap.moc"
