// What only a server database has: grants, passwords, a server that cannot be reached or goes
// away, the statements that would change the shared connection, the server's own dialect, and
// statements that would mix databases.
#include "Backend.h"
#include "Databases.h"
#include "DataSetChecks.h"
#include "DBErrors.h"
#include "files/Session.h"
#include "ServerFixture.h"
#include "TableFixture.h"
#include "TQuery.h"
#include "TTable.h"

#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {


std::unique_ptr<TTable> table(const QString &directory, const QString &name = QStringLiteral("namen.db"))
{
    auto result = std::make_unique<TTable>();
    result->SetDatabaseName(directory);
    result->SetTableName(name);
    return result;
}

std::unique_ptr<TQuery> query(const QString &directory, const QString &sql)
{
    auto result = std::make_unique<TQuery>();
    result->SetDatabaseName(directory);
    result->SetSQL(sql.split(QLatin1Char('\n')));
    return result;
}

const char *const Persons = "CREATE TABLE namen (nr integer PRIMARY KEY, name varchar(20) NOT NULL, ort text);"
                            "INSERT INTO namen VALUES (1, 'Anna', 'Köln'), (2, 'Bernd', NULL), (3, 'Clara', 'Bonn');";

// A role of this test process's own: name_pid, able to log in.
QString role(const ServerFixture &server, const QString &name, const QString &extra = QString())
{
    const QString qualified = QStringLiteral("%1_%2").arg(name).arg(QCoreApplication::applicationPid());
    server.exec(QStringLiteral("DROP ROLE IF EXISTS %1; CREATE ROLE %1 LOGIN %2").arg(qualified, extra));
    return qualified;
}


// Look-alikes of the server's own functions, operators and types in a schema of their own (the
// lure), each writing its name into lure.calls when it runs and otherwise doing what the
// original does. A role whose search_path puts the lure first runs them wherever a statement
// leaves a name unqualified.
QString lureSchema()
{
    return QStringLiteral("lure_%1").arg(QCoreApplication::applicationPid());
}

void setUpLure(const ServerFixture &server)
{
    server.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE; CREATE SCHEMA %1; GRANT USAGE ON SCHEMA %1 TO PUBLIC;"
                               "CREATE TABLE %1.calls (what pg_catalog.text); GRANT INSERT ON %1.calls TO PUBLIC;"
                               "CREATE FUNCTION %1.logged(what pg_catalog.text) RETURNS pg_catalog.bool LANGUAGE sql "
                               "AS $$ INSERT INTO %1.calls VALUES (what) RETURNING true $$")
                    .arg(lureSchema()),
                false);
}

// An operator look-alike: symbol on two values of type, answering what pg_catalog's does.
QString operatorLure(const QString &name, const QString &symbol, const QString &type, const QString &result)
{
    static int made = 0;
    const QString function = QStringLiteral("%1.op%2").arg(lureSchema()).arg(++made);
    return QStringLiteral("CREATE FUNCTION %1(a %3, b %3) RETURNS %4 LANGUAGE sql AS "
                          "$$ SELECT CASE WHEN %5.logged('%6') THEN a OPERATOR(pg_catalog.%2) b END $$;"
                          "CREATE OPERATOR %5.%2 (LEFTARG = %3, RIGHTARG = %3, FUNCTION = %1)")
        .arg(function, symbol, type, result, lureSchema(), name);
}

// A function look-alike with the given parameters, answering what pg_catalog's does.
QString functionLure(const QString &name, const QString &parameters, const QString &arguments, const QString &result)
{
    return QStringLiteral("CREATE FUNCTION %1.%2(%3) RETURNS %4 LANGUAGE sql AS "
                          "$$ SELECT CASE WHEN %1.logged('%2') THEN pg_catalog.%2(%5) END $$")
        .arg(lureSchema(), name, parameters, result, arguments);
}

// A type look-alike: a domain over the original whose check runs the lure.
QString typeLure(const QString &name)
{
    return QStringLiteral("CREATE DOMAIN %1.%2 AS pg_catalog.%2 CHECK (%1.logged('%2'))").arg(lureSchema(), name);
}

} // namespace

class tst_Server : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Only what a test gives: no password file of the machine's, no prompt of another test's.
        qputenv("PGPASSFILE", "/nonexistent");
        RemoveAllPasswords();
        SetPasswordPrompt(nullptr);
    }
    // What the data sets let go of is let go of on the engine's thread first.
    void cleanup()
    {
        AwaitEngineAtRest();
        engine::Session::shutdownIfIdle();
    }

    // A role that may only read browses; the server refuses its post, in German. A role without
    // any grant cannot open the table. Either box names the table, the right missing and the
    // grant that the server's administrator gives.
    void grantsDecide()
    {
        ServerFixture server;
        server.exec(QString::fromUtf8(Persons));
        const QString reader = role(server, QStringLiteral("leser"));
        const QString stranger = role(server, QStringLiteral("fremder"));
        const QString outsider = role(server, QStringLiteral("draussen"));
        server.exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2, %3; GRANT SELECT ON namen TO %2, %4")
                        .arg(server.schema(), reader, stranger, outsider));
        auto missing = [&](const QString &user, const QString &rights) {
            return QStringLiteral("engine: Keine Berechtigung für die Tabelle 'namen': dem Benutzer '%1' fehlt auf dem "
                                  "Datenbankserver das Recht %2 darauf. Der Verwalter des Servers erteilt es mit »GRANT %2 "
                                  "ON \"%3\".\"namen\" TO \"%1\"«")
                .arg(user, rights, server.schema());
        };

        server.writeMap({}, ServerFixture::connectionString() + QStringLiteral(" user=") + reader);
        auto readOnly = table(server.directory());
        readOnly->Open();
        QVERIFY(!readOnly->CanModify());
        QCOMPARE(readOnly->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("Anna"));
        readOnly->Last();
        QCOMPARE(readOnly->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("Clara"));
        QCOMPARE(failure([&] { readOnly->Edit(); }), QStringLiteral("Eine schreibgeschützte Datenmenge kann nicht geändert werden"));
        // A statement of the query window meets the same grants.
        QCOMPARE(failure([&] { query(server.directory(), QStringLiteral("UPDATE namen.db SET ort = 'x'"))->ExecSQL(); }),
                 missing(reader, QStringLiteral("UPDATE")));
        QCOMPARE(failure([&] { query(server.directory(), QStringLiteral("DELETE FROM \"namen.db\" WHERE nr = 1"))->ExecSQL(); }),
                 missing(reader, QStringLiteral("DELETE")));
        QCOMPARE(server.read(QStringLiteral("SELECT count(*) FROM namen WHERE ort = 'x'")), QStringLiteral("0"));

        server.writeMap({}, ServerFixture::connectionString() + QStringLiteral(" user=") + stranger);
        auto none = table(server.directory());
        QCOMPARE(failure([&] { none->Open(); }), missing(stranger, QStringLiteral("SELECT")));
        QVERIFY(!none->Active());
        QCOMPARE(failure([&] { query(server.directory(), QStringLiteral("SELECT * FROM namen.db"))->Open(); }),
                 missing(stranger, QStringLiteral("SELECT")));
        QCOMPARE(failure([&] { query(server.directory(), QStringLiteral("UPDATE namen.db SET ort = 'x'"))->ExecSQL(); }),
                 missing(stranger, QStringLiteral("UPDATE, SELECT")));

        // The table's grant without the schema's.
        server.writeMap({}, ServerFixture::connectionString() + QStringLiteral(" user=") + outsider);
        QCOMPARE(failure([&] { query(server.directory(), QStringLiteral("SELECT * FROM namen.db"))->Open(); }),
                 QStringLiteral("engine: Keine Berechtigung für das Schema '%1': dem Benutzer '%2' fehlt auf dem "
                                "Datenbankserver das Recht USAGE darauf. Der Verwalter des Servers erteilt es mit »GRANT "
                                "USAGE ON SCHEMA \"%1\" TO \"%2\"«")
                     .arg(server.schema(), outsider));

        // The record editor's own writes meet the same words: a post without UPDATE, an insert
        // whose key comes from a sequence the role may not use.
        const QString clerk = role(server, QStringLiteral("schreiber"));
        server.exec(QStringLiteral("CREATE TABLE karten (nr serial PRIMARY KEY, text varchar(20));"
                                   "INSERT INTO karten (text) VALUES ('eins');"
                                   "GRANT USAGE ON SCHEMA %1 TO %2; GRANT SELECT, INSERT ON karten TO %2")
                        .arg(server.schema(), clerk));
        server.writeMap({}, ServerFixture::connectionString() + QStringLiteral(" user=") + clerk);
        auto cards = table(server.directory(), QStringLiteral("karten.db"));
        cards->Open();
        const QString posted = failure([&] {
            cards->Edit();
            cards->FieldByName(QStringLiteral("text"))->SetAsString(QStringLiteral("zwei"));
            cards->Post();
        });
        QCOMPARE(posted, QStringLiteral("engine: Keine Berechtigung für die Tabelle 'karten': dem Benutzer '%1' fehlt auf "
                                        "dem Datenbankserver das Recht UPDATE darauf. Der Verwalter des Servers erteilt es "
                                        "mit »GRANT UPDATE ON \"%2\".\"karten\" TO \"%1\"«")
                             .arg(clerk, server.schema()));
        cards->Cancel();
        const QString inserted = failure([&] {
            cards->Insert();
            cards->FieldByName(QStringLiteral("text"))->SetAsString(QStringLiteral("drei"));
            cards->Post();
        });
        QCOMPARE(inserted, QStringLiteral("engine: Keine Berechtigung für die Sequenz 'karten_nr_seq', aus der die Tabelle "
                                          "ihre Schlüssel zieht: dem Benutzer '%1' fehlt auf dem Datenbankserver das Recht "
                                          "USAGE darauf. Der Verwalter des Servers erteilt es mit »GRANT USAGE ON SEQUENCE "
                                          "\"%2\".\"karten_nr_seq\" TO \"%1\"«")
                               .arg(clerk, server.schema()));
        cards->Cancel();
    }

    void passwords_data()
    {
        QTest::addColumn<QStringList>("typed"); // what the person gives at each prompt; "-" cancels
        QTest::addColumn<int>("prompts");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("right password") << QStringList{"geheim"} << 1 << QString();
        QTest::newRow("wrong, then right") << QStringList{"falsch", "geheim"} << 2 << QString();
        QTest::newRow("cancel") << QStringList{"-"} << 1
                                << QStringLiteral("engine: Ohne Paßwort kann die Datenbank im Verzeichnis '%1' nicht geöffnet werden");
        QTest::newRow("wrong, then cancel") << QStringList{"falsch", "-"} << 2
                                            << QStringLiteral("engine: Ohne Paßwort kann die Datenbank im Verzeichnis '%1' nicht geöffnet werden");
    }
    // Where the server wants a password, the prompt asks for it; the password then serves every
    // later open in the process without asking again.
    void passwords()
    {
        QFETCH(QStringList, typed);
        QFETCH(int, prompts);
        QFETCH(QString, outcome);
        ServerFixture server;
        server.exec(QString::fromUtf8(Persons));
        // A role of its own for each row: the engine keeps a connection once it has one.
        static int rows = 0;
        const QString user = role(server, QStringLiteral("mit_pw%1").arg(++rows), QStringLiteral("PASSWORD 'geheim' IN ROLE mit_kennwort"));
        server.exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2; GRANT ALL ON namen TO %2").arg(server.schema(), user));
        server.writeMap({}, ServerFixture::connectionString() + QStringLiteral(" user=") + user);

        int asked = 0;
        SetPasswordPrompt([&](const TPasswordRequest &request) {
            const QString &directory = request.Directory;
            if (directory != server.directory() || asked >= typed.size())
                return false;
            const QString answer = typed[asked++];
            if (answer == QLatin1String("-"))
                return false;
            AddPassword(answer);
            return true;
        });
        auto t = table(server.directory());
        QCOMPARE(failure([&] { t->Open(); }), outcome.arg(server.directory()));
        QCOMPARE(asked, prompts);
        if (!outcome.isEmpty())
            return;
        QCOMPARE(t->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("Anna"));
        auto again = table(server.directory());
        again->Open();
        QCOMPARE(asked, prompts);
    }

    // Why no connection came about says which of three it was: the server wants a password that
    // nobody gave, the server answered and refused, or no server answered at all.
    void whyNoConnection_data()
    {
        QTest::addColumn<QString>("server"); // added to the test server's connection string; ROLE: a role in mit_kennwort
        QTest::addColumn<QString>("message");
        QTest::newRow("password wanted, none given")
            << "user=ROLE" << "Der Datenbankserver für das Verzeichnis 'DIR' verlangt ein Paßwort für den Benutzer 'ROLE', und "
                              "keines ist angegeben (in ~/.pgpass, PGPASSWORD oder der Angabe 'server' der Datenbankliste)";
        QTest::newRow("wrong password") << "user=ROLE password=falsch"
                                        << "Der Datenbankserver für das Verzeichnis 'DIR' hat die Verbindung abgelehnt: "
                                           "connection to server on socket \"SOCKET/.s.PGSQL.5432\" failed: FATAL:  "
                                           "password authentication failed for user \"ROLE\"";
        QTest::newRow("no such role") << "user=niemand"
                                      << "Der Datenbankserver für das Verzeichnis 'DIR' hat die Verbindung abgelehnt: "
                                         "connection to server on socket \"SOCKET/.s.PGSQL.5432\" failed: FATAL:  "
                                         "role \"niemand\" does not exist";
        QTest::newRow("no such database") << "dbname=gibtsnicht"
                                          << "Der Datenbankserver für das Verzeichnis 'DIR' hat die Verbindung abgelehnt: "
                                             "connection to server on socket \"SOCKET/.s.PGSQL.5432\" failed: FATAL:  "
                                             "database \"gibtsnicht\" does not exist";
        QTest::newRow("no server there") << "host=/nirgends"
                                         << "Der Datenbankserver für das Verzeichnis 'DIR' ist nicht zu erreichen: "
                                            "connection to server on socket \"/nirgends/.s.PGSQL.5432\" failed: No such file "
                                            "or directory\n\tIs the server running locally and accepting connections on that socket?";
    }
    void whyNoConnection()
    {
        QFETCH(QString, server);
        QFETCH(QString, message);
        ServerFixture fixture;
        static int rows = 0;
        const QString user = role(fixture, QStringLiteral("ohne_pw%1").arg(++rows), QStringLiteral("PASSWORD 'geheim' IN ROLE mit_kennwort"));
        const QString socket = QRegularExpression(QStringLiteral("host=(\\S+)")).match(ServerFixture::connectionString()).captured(1);
        SetPasswordPrompt(nullptr);
        qputenv("PGPASSFILE", "/nonexistent");
        fixture.writeMap({}, ServerFixture::connectionString() + QLatin1Char(' ') + QString(server).replace(QStringLiteral("ROLE"), user));
        auto t = table(fixture.directory());
        QCOMPARE(failure([&] { t->Open(); }),
                 QStringLiteral("engine: ")
                     + message.replace(QStringLiteral("ROLE"), user).replace(QStringLiteral("DIR"), fixture.directory())
                           .replace(QStringLiteral("SOCKET"), socket));
    }

    // A server that takes the connection but never answers is an engine error once the
    // connection's time is up, not a hang.
    void unreachableServer()
    {
        ServerFixture server;
        const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QVERIFY(::bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        QVERIFY(::listen(silent, 4) == 0);
        QVERIFY(::getsockname(silent, reinterpret_cast<sockaddr *>(&address), &length) == 0);
        server.writeMap({}, QStringLiteral("host=127.0.0.1 port=%1 connect_timeout=1 dbname=x user=x").arg(ntohs(address.sin_port)));
        auto t = table(server.directory());
        const QString message = failure([&] { t->Open(); });
        ::close(silent);
        QVERIFY2(message.startsWith(QStringLiteral("engine: Der Datenbankserver für das Verzeichnis '%1' ist nicht zu erreichen")
                                        .arg(server.directory())),
                 qPrintable(message));
        // Why, in the person's words too; the bound is libpq's, which makes one second two.
        QCOMPARE(message, QStringLiteral("engine: Der Datenbankserver für das Verzeichnis '%1' ist nicht zu erreichen: er hat "
                                         "binnen 2 s nicht geantwortet")
                              .arg(server.directory()));
    }

    // The server restarted under an open table: a read connects again and is repeated without a
    // word; a post that meets the restart says so, keeps the edit, and posts once the server is back.
    void lostConnection()
    {
        ServerFixture server;
        server.exec(QString::fromUtf8(Persons));
        auto t = table(server.directory());
        t->Open();
        ServerFixture::restartServer();
        QCOMPARE(failure([&] { t->Next(); }), QString());
        QCOMPARE(t->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("Bernd"));
        t->Edit();
        t->FieldByName(QStringLiteral("ort"))->SetAsString(QStringLiteral("Ulm"));
        ServerFixture::restartServer();
        QVERIFY(failure([&] { t->Post(); }).startsWith(QStringLiteral("engine: Die Verbindung zum Datenbankserver ist abgebrochen")));
        QCOMPARE(t->State(), dsEdit);
        QCOMPARE(t->FieldByName(QStringLiteral("ort"))->AsString(), QStringLiteral("Ulm"));
        t->Post();
        server.reconnect();
        QCOMPARE(server.read(QStringLiteral("SELECT ort FROM namen WHERE nr = 2")), QStringLiteral("Ulm"));
    }

    // A role whose idle sessions the server ends: every read after an idle spell (a move, a count,
    // an open, the query window's statement) connects again without a box; a post keeps its box
    // and its edit, and is never sent twice.
    void idleSessionEnded()
    {
        ServerFixture server;
        server.exec(QString::fromUtf8(Persons));
        const QString idler = role(server, QStringLiteral("ruhend"));
        server.exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2; GRANT ALL ON namen TO %2;"
                                   "ALTER ROLE %2 SET idle_session_timeout = 300")
                        .arg(server.schema(), idler));
        server.writeMap({}, ServerFixture::connectionString() + QStringLiteral(" user=") + idler);
        auto idle = [] { QThread::msleep(600); };
        auto t = table(server.directory());
        t->Open();
        idle();
        QCOMPARE(failure([&] { t->Next(); }), QString());
        QCOMPARE(t->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("Bernd"));
        idle();
        QCOMPARE(failure([&] { QCOMPARE(t->RecordCount(), 3); }), QString());
        idle();
        QCOMPARE(failure([&] { query(server.directory(), QStringLiteral("SELECT count(*) FROM namen.db"))->Open(); }), QString());
        idle();
        QCOMPARE(failure([&] { table(server.directory())->Open(); }), QString());
        t->Edit();
        t->FieldByName(QStringLiteral("ort"))->SetAsString(QStringLiteral("Ulm"));
        idle();
        QVERIFY(failure([&] { t->Post(); }).startsWith(QStringLiteral("engine: Die Verbindung zum Datenbankserver ist abgebrochen")));
        QCOMPARE(t->State(), dsEdit);
        QCOMPARE(failure([&] { t->Post(); }), QString());
        QCOMPARE(server.read(QStringLiteral("SELECT ort FROM namen WHERE nr = 2")), QStringLiteral("Ulm"));
        // A change typed into the query window is not repeated either (one naming no table file:
        // looking up a file's table is a read of its own).
        idle();
        const QString change = failure([&] {
            query(server.directory(), QStringLiteral("UPDATE %1.namen SET name = name || '+' WHERE nr = 1").arg(server.schema()))
                ->ExecSQL();
        });
        QVERIFY2(change.startsWith(QStringLiteral("engine: Die Verbindung zum Datenbankserver ist abgebrochen")), qPrintable(change));
        QCOMPARE(server.read(QStringLiteral("SELECT name FROM namen WHERE nr = 1")), QStringLiteral("Anna"));
    }

    // Two directories mapped to one server database share its connection; what goes wrong for a
    // data set names that data set's directory, in its message and in the password prompt.
    void sharedServerNamesTheRightDirectory()
    {
        ServerFixture server;
        server.exec(QString::fromUtf8(Persons));
        const QString user = role(server, QStringLiteral("geteilt"), QStringLiteral("PASSWORD 'geheim' IN ROLE mit_kennwort"));
        server.exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2; GRANT ALL ON namen TO %2").arg(server.schema(), user));
        const QString other = server.root() + QStringLiteral("/andere");
        QDir().mkpath(other);
        const QString line = ServerFixture::connectionString() + QStringLiteral(" user=") + user;
        server.writeMap(QStringLiteral("[%1]\nserver = %2\nschema = %3\n").arg(other, line, server.schema()), line);
        QStringList asked;
        SetPasswordPrompt([&](const TPasswordRequest &request) {
            const QString &directory = request.Directory;
            asked << directory;
            if (asked.size() > 1)
                return false;
            AddPassword(QStringLiteral("geheim"));
            return true;
        });
        auto editor = table(server.directory());
        editor->Open();
        auto q = query(other, QStringLiteral("SELECT count(*) FROM namen.db"));
        q->Open();
        QCOMPARE(asked, QStringList{server.directory()});
        // The connection is gone and its password no longer takes: the editor's next read asks for
        // the editor's directory.
        server.exec(QStringLiteral("ALTER ROLE %1 PASSWORD 'neu'; SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                   "WHERE usename = '%1'").arg(user));
        RemoveAllPasswords();
        const QString message = failure([&] { editor->Next(); });
        QCOMPARE(asked, (QStringList{server.directory(), server.directory()}));
        QCOMPARE(message, QStringLiteral("engine: Ohne Paßwort kann die Datenbank im Verzeichnis '%1' nicht geöffnet werden")
                              .arg(server.directory()));
    }

    // A missing table is named in the server's refusal as the statement wrote it.
    void missingTableAsWritten_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("named");
        QTest::newRow("plain") << "SELECT * FROM fehlt.db" << "relation \"fehlt.db\" does not exist";
        QTest::newRow("quoted") << "SELECT * FROM \"fehlt.db\"" << "relation \"fehlt.db\" does not exist";
        QTest::newRow("quoted with a path") << "SELECT * FROM \"./fehlt.db\"" << "relation \"./fehlt.db\" does not exist";
    }
    void missingTableAsWritten()
    {
        QFETCH(QString, sql);
        QFETCH(QString, named);
        ServerFixture server;
        const QString message = failure([&] { query(server.directory(), sql)->Open(); });
        QVERIFY2(message.contains(named), qPrintable(message));
    }

    void statementsThatChangeTheConnection_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("refusal");
        const QString transactions =
            QStringLiteral("engine: Jede Anweisung wird sofort festgeschrieben; Transaktionen und Sicherungspunkte sind hier nicht erlaubt");
        const QString session = QStringLiteral("engine: Die Anweisung %1 verändert die Verbindung selbst und ist hier nicht erlaubt");
        QTest::newRow("begin") << "begin" << transactions;
        QTest::newRow("start transaction") << "START TRANSACTION" << transactions;
        QTest::newRow("commit") << "COMMIT" << transactions;
        QTest::newRow("savepoint") << "SAVEPOINT a" << transactions;
        QTest::newRow("prepare transaction") << "PREPARE TRANSACTION 'x'" << transactions;
        QTest::newRow("set") << "SET search_path = public" << session.arg("SET");
        QTest::newRow("set after a comment") << "/* x */ set role none" << session.arg("SET");
        QTest::newRow("reset") << "RESET ALL" << session.arg("RESET");
        QTest::newRow("discard") << "DISCARD ALL" << session.arg("DISCARD");
        QTest::newRow("listen") << "LISTEN kanal" << session.arg("LISTEN");
        QTest::newRow("copy") << "COPY namen.db TO STDOUT" << session.arg("COPY");
        QTest::newRow("prepare") << "PREPARE p AS SELECT 1" << session.arg("PREPARE");
        QTest::newRow("declare") << "DECLARE c CURSOR FOR SELECT 1" << session.arg("DECLARE");
        QTest::newRow("temporary table") << "CREATE TEMP TABLE x (a int)"
                                         << QStringLiteral("engine: Temporäre und virtuelle Objekte sind hier nicht erlaubt");
        QTest::newRow("second statement") << "SELECT 1; SET search_path = x"
                                          << QStringLiteral("engine: Es kann nur eine SQL-Anweisung auf einmal ausgeführt werden");
    }
    // Refused before the server sees them, and the connection afterwards is as it was.
    void statementsThatChangeTheConnection()
    {
        QFETCH(QString, sql);
        QFETCH(QString, refusal);
        ServerFixture server;
        server.exec(QString::fromUtf8(Persons));
        const QString message = failure([&] { query(server.directory(), sql)->Open(); });
        QVERIFY2(message.startsWith(refusal), qPrintable(message));
        auto q = query(server.directory(), QStringLiteral("SELECT count(*) FROM namen.db"));
        q->Open();
        QCOMPARE(q->Fields(0)->AsInteger(), 3);
    }

    void serverDialect_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cast") << "SELECT nr::text || '.' FROM namen.db WHERE nr = :nr" << "2.";
        QTest::newRow("dollar string with a colon name") << "SELECT $$:nr namen.db$$ FROM namen.db WHERE nr = :nr"
                                                         << ":nr namen.db";
        QTest::newRow("escape string") << "SELECT E'\\':nr' || name FROM namen.db WHERE nr = :nr" << "':nrBernd";
        QTest::newRow("reference with a path") << "SELECT name FROM \"%1/namen.db\" WHERE nr = :nr" << "Bernd";
        QTest::newRow("name in other case") << "SELECT name FROM NAMEN.DB WHERE nr = :nr" << "Bernd";
        QTest::newRow("relative path") << "SELECT name FROM \"./namen.db\" WHERE nr = :nr" << "Bernd";
        QTest::newRow("path through its parent") << "SELECT name FROM \"../server/namen.db\" WHERE nr = :nr" << "Bernd";
        QTest::newRow("colon in a dollar string") << "SELECT $$:x$$ || name FROM namen.db WHERE nr = :nr" << ":xBernd";
    }
    void serverDialect()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        ServerFixture server;
        server.exec(QString::fromUtf8(Persons));
        auto q = query(server.directory(), sql.arg(server.directory()));
        q->ParamByName(QStringLiteral("nr")).SetValue(2);
        q->Open();
        QCOMPARE(q->Fields(0)->AsString(), expected);
    }

    // One statement reaches one database: a server table and a table file, or tables of two
    // servers, are an engine error that says so.
    void mixedDatabases()
    {
        ServerFixture server;
        server.exec(QString::fromUtf8(Persons));
        TableFixture files;
        const QString file = files.makePersons();
        const QString fileDirectory = QFileInfo(file).absolutePath();
        const QString fromServer = failure([&] {
            query(server.directory(), QStringLiteral("SELECT * FROM namen.db JOIN \"%1\" f ON true").arg(file))->Open();
        });
        QCOMPARE(fromServer, QStringLiteral("engine: '%1' liegt in einer anderen Datenbank; eine Anweisung kann nur "
                                            "Tabellen einer Datenbank verbinden")
                                 .arg(file));
        const QString serverTable = server.directory() + QStringLiteral("/namen.db");
        const QString fromFiles = failure([&] {
            query(fileDirectory, QStringLiteral("SELECT * FROM namen.db JOIN \"%1\" s ON 1").arg(serverTable))->Open();
        });
        QCOMPARE(fromFiles, QStringLiteral("engine: '%1' liegt in einer anderen Datenbank; eine Anweisung kann nur "
                                           "Tabellen einer Datenbank verbinden")
                                .arg(serverTable));
        // A statement that names only the server's tables, as a pick in the file list of a server
        // directory writes it, runs on the server from any directory.
        auto picked = query(fileDirectory, QStringLiteral("SELECT name FROM \"%1\" ORDER BY nr DESC").arg(serverTable));
        picked->Open();
        QCOMPARE(picked->Fields(0)->AsString(), QStringLiteral("Clara"));
    }

    // The file list of a server directory shows the schema's tables as table files; a table
    // without a primary key can be browsed but not changed.
    void tablesAsFiles()
    {
        ServerFixture server;
        server.exec(QString::fromUtf8(Persons));
        server.exec(QStringLiteral("CREATE TABLE \"Ohne Schlüssel\" (a int, b text); INSERT INTO \"Ohne Schlüssel\" VALUES (1, 'x'), (1, 'x');"
                                   "CREATE VIEW sicht AS SELECT name FROM namen"));
        QCOMPARE(ServerTableFiles(server.directory()),
                 std::optional<QStringList>(QStringList{"Ohne Schlüssel.db", "namen.db", "sicht.db"}));
        QCOMPARE(ServerTableFiles(server.root()), std::optional<QStringList>());
        // Names compare as file names do, beyond ASCII too, whatever the server's locale.
        server.exec(QStringLiteral("CREATE TABLE \"Grüße\" (nr int PRIMARY KEY); INSERT INTO \"Grüße\" VALUES (7)"));
        auto greetings = table(server.directory(), QStringLiteral("GRÜSSE.db"));
        QCOMPARE(failure([&] { greetings->Open(); }),
                 QStringLiteral("engine: Die Tabelle 'GRÜSSE.db' existiert nicht im Verzeichnis '%1'").arg(server.directory()));
        greetings->Close();
        greetings->SetTableName(QStringLiteral("GRÜßE.db"));
        greetings->Open();
        QCOMPARE(greetings->FieldByName(QStringLiteral("nr"))->AsInteger(), 7);

        auto keyless = table(server.directory(), QStringLiteral("ohne schlüssel.db"));
        keyless->Open();
        QVERIFY(!keyless->CanModify());
        QCOMPARE(keyless->RecordCount(), 2);
        auto view = table(server.directory(), QStringLiteral("sicht"));
        view->Open();
        QVERIFY(!view->CanModify());
        QCOMPARE(view->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("Anna"));
        auto missing = table(server.directory(), QStringLiteral("fehlt.db"));
        QCOMPARE(failure([&] { missing->Open(); }),
                 QStringLiteral("engine: Die Tabelle 'fehlt.db' existiert nicht im Verzeichnis '%1'").arg(server.directory()));
    }

    // A result still being read does not hold up a table: statements have a connection of their
    // own, so the post goes through at once, the result reads on, and no row is lost.
    void postWhileAResultIsRead()
    {
        ServerFixture server;
        server.exec(QString::fromUtf8(Persons));
        auto q = query(server.directory(), QStringLiteral("SELECT g FROM generate_series(1, 50000) g"));
        q->Open();
        QVERIFY(q->Reading());
        auto t = table(server.directory());
        t->Open();
        t->Edit();
        t->FieldByName(QStringLiteral("ort"))->SetAsString(QStringLiteral("Ulm"));
        t->Post();
        QCOMPARE(server.read(QStringLiteral("SELECT ort FROM namen WHERE nr = 1")), QStringLiteral("Ulm"));
        QVERIFY(q->Reading());
        QCOMPARE(q->RecordCount(), 50000);
        q->Last();
        QCOMPARE(q->Fields(0)->AsInteger(), 50000);
    }

    // A statement run in a server directory whose tables all lie elsewhere (a pick in the file list
    // of another directory writes the table's full path) runs where they are: in table files, or in
    // another schema's directory of the server. Tables of two places are not joined, said in German.
    void referencesRunWhereTheirTablesAre()
    {
        ServerFixture server;
        server.exec(QString::fromUtf8(Persons));
        TableFixture files;
        const QString local = files.dir(QStringLiteral("lokal"));
        TableFixture::exec(QDir(local).filePath(QStringLiteral("einzeln.db")),
                           QStringLiteral("CREATE TABLE einzeln (a TEXT); INSERT INTO einzeln VALUES ('lokal')"));
        const QString other = server.schema() + QStringLiteral("_b");
        server.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE; CREATE SCHEMA %1; CREATE TABLE %1.woanders (a text);"
                                   "INSERT INTO %1.woanders VALUES ('zweites Schema')")
                        .arg(other),
                    false);
        server.writeMap(QStringLiteral("[c:\\zweit]\nserver = %1\nschema = %2\n").arg(ServerFixture::connectionString(), other));
        const struct
        {
            QString sql;
            QString read;
        } cases[] = {
            {QStringLiteral("SELECT a FROM \"c:\\lokal\\einzeln.db\""), QStringLiteral("lokal")},
            {QStringLiteral("SELECT a FROM \"%1/einzeln.db\"").arg(local), QStringLiteral("lokal")},
            {QStringLiteral("SELECT a FROM \"c:\\zweit\\woanders.db\""), QStringLiteral("zweites Schema")},
            {QStringLiteral("SELECT name AS a FROM namen.db WHERE nr = 1"), QStringLiteral("Anna")},
        };
        for (const auto &row : cases) {
            auto statement = query(server.directory(), row.sql);
            const QString refused = failure([&] { statement->Open(); });
            QVERIFY2(refused.isEmpty(), qPrintable(row.sql + QStringLiteral(": ") + refused));
            QCOMPARE(statement->Fields(0)->AsString(), row.read);
        }
        QCOMPARE(failure([&] {
                     query(server.directory(), QStringLiteral("SELECT * FROM namen.db, \"c:\\lokal\\einzeln.db\""))->Open();
                 }),
                 QStringLiteral("engine: 'c:\\lokal\\einzeln.db' liegt in einer anderen Datenbank; eine Anweisung kann nur "
                                "Tabellen einer Datenbank verbinden"));
        server.exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(other), false);
    }

    // Stopping the reading keeps the rows read so far and leaves the connection usable.
    void stoppedReading()
    {
        ServerFixture server;
        server.exec(QString::fromUtf8(Persons));
        auto q = query(server.directory(), QStringLiteral("SELECT g FROM generate_series(1, 10000000) g"));
        q->Open();
        QVERIFY(q->Reading());
        q->StopReading();
        QVERIFY(!q->Reading());
        const qint64 rows = q->RecordCount();
        QVERIFY(rows >= 1 && rows < 10000000);
        auto t = table(server.directory());
        t->Open();
        QCOMPARE(t->RecordCount(), 3);
    }

    // A table made a second time is refused in German, naming the table as a file.
    void madeTableExists()
    {
        ServerFixture server;
        server.exec(QStringLiteral("CREATE TABLE ganz (nr integer PRIMARY KEY)"));
        const std::string directory = server.directory().toStdString();
        QCOMPARE(failure([&] {
                     engineCall([&] { engine::backendFor(directory).makeTable(directory, "ganz.db", {{"nr"}}); });
                 }),
                 QStringLiteral("engine: Die Datei '%1/ganz.db' gibt es schon").arg(server.directory()));
    }

    // A column renamed under an open table: moving on is an engine error, not a silent stop.
    void columnRenamedUnderAnOpenTable()
    {
        ServerFixture server;
        server.exec(QString::fromUtf8(Persons));
        auto t = table(server.directory());
        t->Open();
        server.exec(QStringLiteral("ALTER TABLE namen RENAME COLUMN ort TO stadt"));
        const QString message = failure([&] { t->Next(); });
        QVERIFY2(message.startsWith(QStringLiteral("engine: Die Spalte gibt es nicht")), qPrintable(message));
        QCOMPARE(t->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("Anna"));
    }

    void tableChangedBetweenOpens_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("fields"); // name:size of each field, then whether it can be modified
        QTest::newRow("nothing") << "SELECT 1" << "nr:0 name:20 ort:0 yes";
        QTest::newRow("column added") << "ALTER TABLE namen ADD COLUMN plz varchar(5)" << "nr:0 name:20 ort:0 plz:5 yes";
        QTest::newRow("column renamed") << "ALTER TABLE namen RENAME COLUMN ort TO stadt" << "nr:0 name:20 stadt:0 yes";
        QTest::newRow("column dropped") << "ALTER TABLE namen DROP COLUMN ort" << "nr:0 name:20 yes";
        QTest::newRow("longer text") << "ALTER TABLE namen ALTER COLUMN name TYPE varchar(40)" << "nr:0 name:40 ort:0 yes";
        QTest::newRow("key dropped") << "ALTER TABLE namen DROP CONSTRAINT namen_pkey" << "nr:0 name:20 ort:0 no";
        QTest::newRow("made anew") << "DROP TABLE namen; CREATE TABLE namen (nr int PRIMARY KEY, x text); INSERT INTO namen VALUES (1, 'a')"
                                   << "nr:0 x:0 yes";
    }
    // A table opened before is opened again as it is now, whatever changed in between.
    void tableChangedBetweenOpens()
    {
        QFETCH(QString, change);
        QFETCH(QString, fields);
        ServerFixture server;
        server.exec(QString::fromUtf8(Persons));
        table(server.directory())->Open();
        server.exec(change);
        auto t = table(server.directory());
        t->Open();
        QStringList seen;
        for (int i = 0; i < t->FieldCount(); ++i)
            seen << QStringLiteral("%1:%2").arg(t->Fields(i)->FieldName()).arg(t->Fields(i)->Size());
        seen << (t->CanModify() ? QStringLiteral("yes") : QStringLiteral("no"));
        QCOMPARE(seen.join(QLatin1Char(' ')), fields);
        QCOMPARE(t->Fields(0)->AsInteger(), 1);
    }

    // A map that cannot be read fails the open with the file and line, in German.
    void badMap()
    {
        ServerFixture server;
        server.writeMap(QStringLiteral("unbekannt = 1\n"));
        auto t = table(server.directory());
        QCOMPARE(failure([&] { t->Open(); }),
                 QStringLiteral("engine: Die Datenbankliste '%1' nennt in Zeile 4 den unbekannten Eintrag 'unbekannt'")
                     .arg(QString::fromUtf8(qgetenv("DATBROWSER_DATABASES"))));
        // A map named on purpose that is not there is an error too, not a map without servers.
        const QString missing = server.root() + QStringLiteral("/vertippt.ini");
        qputenv("DATBROWSER_DATABASES", missing.toUtf8());
        TableFixture files;
        auto local = table(QFileInfo(files.makePersons()).absolutePath());
        QCOMPARE(failure([&] { local->Open(); }),
                 QStringLiteral("engine: Die Datenbankliste '%1', die DATBROWSER_DATABASES nennt, gibt es nicht").arg(missing));
    }

    // What a user's statement leaves on the shared connection is undone after it: a transaction
    // begun behind a nested comment, settings, temporary tables, advisory locks.
    void connectionResetAfterUserStatements_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("transaction behind a nested comment") << "/* /* */ */ BEGIN";
        QTest::newRow("settings through a function") << "SELECT set_config('datestyle', 'German', false)";
        QTest::newRow("settings in a block") << "DO $$ BEGIN EXECUTE 'SET datestyle = German'; END $$";
        QTest::newRow("temporary table in a block") << "DO $$ BEGIN CREATE TEMP TABLE fremd (a int); END $$";
        QTest::newRow("advisory lock") << "SELECT pg_advisory_lock(4711)";
    }
    void connectionResetAfterUserStatements()
    {
        QFETCH(QString, sql);
        ServerFixture server;
        server.exec(QStringLiteral("CREATE TABLE d (nr int PRIMARY KEY, tag date); INSERT INTO d VALUES (1, '2024-01-31')"));
        // Refused or carried out, whichever it is; what counts is what stays behind.
        failure([&] { query(server.directory(), sql)->ExecSQL(); });
        auto check = query(server.directory(),
                           QStringLiteral("SELECT tag::text || ' ' || (SELECT count(*) FROM pg_locks WHERE locktype = 'advisory') "
                                          "|| ' ' || (to_regclass('pg_temp.fremd') IS NULL)::text FROM d.db"));
        check->Open();
        QCOMPARE(check->Fields(0)->AsString(), QStringLiteral("2024-01-31 0 true"));
        // and the table's own statements still see the server as set up, and their posts are
        // committed at once
        auto t = table(server.directory(), QStringLiteral("d.db"));
        t->Open();
        QCOMPARE(t->FieldByName(QStringLiteral("tag"))->AsString(), QStringLiteral("2024-01-31"));
        t->Edit();
        t->FieldByName(QStringLiteral("tag"))->SetAsString(QStringLiteral("2025-02-01"));
        t->Post();
        QCOMPARE(server.read(QStringLiteral("SELECT tag::text FROM d")), QStringLiteral("2025-02-01"));
    }

    void refusedTemporaryObjects_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("refused");
        QTest::newRow("select into temp") << "SELECT 1 AS a INTO TEMP tt" << true;
        QTest::newRow("pg_temp schema") << "CREATE TABLE pg_temp.tt (a int)" << true;
        QTest::newRow("global temporary") << "CREATE GLOBAL TEMPORARY TABLE tt (a int)" << true;
        QTest::newRow("a table named temp") << "CREATE TABLE temp (a int)" << false;
        QTest::newRow("a column named temp") << "CREATE TABLE t2 (temp int)" << false;
    }
    void refusedTemporaryObjects()
    {
        QFETCH(QString, sql);
        QFETCH(bool, refused);
        ServerFixture server;
        const QString message = failure([&] { query(server.directory(), sql)->ExecSQL(); });
        QCOMPARE(message.startsWith(QStringLiteral("engine: Temporäre und virtuelle Objekte sind hier nicht erlaubt")), refused);
        if (!refused)
            QCOMPARE(message, QString());
    }

    // An index on a server directory's table is made by naming the table file and dropped by
    // naming the file before it, in the directory's schema.
    void indexesOnAServerTable()
    {
        ServerFixture server;
        server.exec(QString::fromUtf8(Persons));
        const QString indexes = QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname = '%1' AND indexname = 'ix_ort'")
                                    .arg(server.schema());
        QCOMPARE(failure([&] { query(server.directory(), QStringLiteral("CREATE INDEX ix_ort ON namen.db (ort)"))->ExecSQL(); }),
                 QString());
        QCOMPARE(server.read(indexes), QStringLiteral("1"));
        QCOMPARE(failure([&] { query(server.directory(), QStringLiteral("DROP INDEX \"namen.db\".ix_ort"))->ExecSQL(); }),
                 QString());
        QCOMPARE(server.read(indexes), QStringLiteral("0"));
    }

    // A map line without a schema names the server's public schema, whatever the search_path of
    // the role that connects: another role's look-alike first on it never stands in for the
    // table, in the record editor or in a statement naming the table file.
    void aDirectoryWithoutSchemaIsPublic()
    {
        ServerFixture server;
        const QString name = QStringLiteral("ohne_schema_%1").arg(QCoreApplication::applicationPid());
        const QString reader = role(server, QStringLiteral("leser"));
        server.exec(QStringLiteral("DROP TABLE IF EXISTS public.%1;"
                                   "CREATE TABLE public.%1 (nr int PRIMARY KEY, name text);"
                                   "INSERT INTO public.%1 VALUES (1, 'echt');"
                                   "CREATE VIEW %2.%1 AS SELECT 1 AS nr, 'falsch'::text AS name;"
                                   "GRANT USAGE ON SCHEMA %2 TO %3; GRANT SELECT ON public.%1, %2.%1 TO %3;"
                                   "ALTER ROLE %3 SET search_path = %2, public")
                        .arg(name, server.schema(), reader),
                    false);
        QFile map(QDir(server.root()).filePath(QStringLiteral("databases.ini")));
        QVERIFY(map.open(QIODevice::WriteOnly | QIODevice::Truncate));
        map.write(QStringLiteral("[%1]\nserver = %2 user=%3\n")
                      .arg(server.directory(), ServerFixture::connectionString(), reader)
                      .toUtf8());
        map.close();
        QString shown;
        QString read;
        const QString failed = failure([&] {
            auto t = table(server.directory(), name + QStringLiteral(".db"));
            t->Open();
            shown = t->FieldByName(QStringLiteral("name"))->AsString();
            auto q = query(server.directory(), QStringLiteral("SELECT name FROM %1.db").arg(name));
            q->Open();
            read = q->FieldByName(QStringLiteral("name"))->AsString();
        });
        server.exec(QStringLiteral("DROP TABLE public.%1").arg(name), false);
        QCOMPARE(failed, QString());
        QCOMPARE(shown, QStringLiteral("echt"));
        QCOMPARE(read, QStringLiteral("echt"));
    }

    void noLookAlikeRuns_data()
    {
        QTest::addColumn<QString>("plant"); // the look-alike, made in the lure
        QTest::addColumn<QString>("probe"); // a user's statement that does run it
        QTest::addColumn<QString>("name");  // what it logs
        QTest::newRow("array_position") << functionLure("array_position", "a pg_catalog.int2[], e pg_catalog.int2", "a, e", "pg_catalog.int4")
                                        << "SELECT array_position('{1,2}'::int2[], 2::int2)" << "array_position";
        QTest::newRow("char_length") << functionLure("char_length", "t pg_catalog.text", "t", "pg_catalog.int4")
                                     << "SELECT char_length('x'::text)" << "char_length";
        QTest::newRow("has_table_privilege")
            << functionLure("has_table_privilege", "o pg_catalog.oid, p pg_catalog.text", "o, p", "pg_catalog.bool")
            << "SELECT has_table_privilege('pg_catalog.pg_class'::regclass::oid, 'SELECT'::text)" << "has_table_privilege";
        QTest::newRow("string_agg")
            << QStringLiteral("CREATE FUNCTION %1.step(s pg_catalog.text, v pg_catalog.text, d pg_catalog.text) "
                              "RETURNS pg_catalog.text LANGUAGE sql AS $$ SELECT CASE WHEN %1.logged('string_agg') "
                              "THEN pg_catalog.concat_ws(d, s, v) END $$;"
                              "CREATE AGGREGATE %1.string_agg(pg_catalog.text, pg_catalog.text) (SFUNC = %1.step, "
                              "STYPE = pg_catalog.text)")
                   .arg(lureSchema())
            << "SELECT string_agg(name::text, ','::text) FROM namen.db" << "string_agg";
        QTest::newRow("count")
            << QStringLiteral("CREATE FUNCTION %1.step(n pg_catalog.int8) RETURNS pg_catalog.int8 LANGUAGE sql AS "
                              "$$ SELECT CASE WHEN %1.logged('count') THEN n OPERATOR(pg_catalog.+) 1 END $$;"
                              "CREATE AGGREGATE %1.count(*) (SFUNC = %1.step, STYPE = pg_catalog.int8, INITCOND = 0)")
                   .arg(lureSchema())
            << "SELECT count(*) FROM namen.db" << "count";
        QTest::newRow("= integer") << operatorLure("= integer", "=", "pg_catalog.int4", "pg_catalog.bool")
                                   << "SELECT 1 = 1" << "= integer";
        QTest::newRow("> integer") << operatorLure("> integer", ">", "pg_catalog.int4", "pg_catalog.bool")
                                   << "SELECT 2 > 1" << "> integer";
        QTest::newRow("< integer") << operatorLure("< integer", "<", "pg_catalog.int4", "pg_catalog.bool")
                                   << "SELECT 1 < 2" << "< integer";
        // varchar has no operators of its own: a look-alike for it is an exact match that beats
        // text's, whatever the search_path.
        QTest::newRow("= varchar") << operatorLure("= varchar", "=", "pg_catalog.varchar", "pg_catalog.bool")
                                   << "SELECT 'a'::varchar = 'a'::varchar" << "= varchar";
        QTest::newRow("> varchar") << operatorLure("> varchar", ">", "pg_catalog.varchar", "pg_catalog.bool")
                                   << "SELECT 'b'::varchar > 'a'::varchar" << "> varchar";
        QTest::newRow("< varchar") << operatorLure("< varchar", "<", "pg_catalog.varchar", "pg_catalog.bool")
                                   << "SELECT 'a'::varchar < 'b'::varchar" << "< varchar";
        QTest::newRow("= text") << operatorLure("= text", "=", "pg_catalog.text", "pg_catalog.bool")
                                << "SELECT 'a'::text = 'a'::text" << "= text";
        QTest::newRow("= name") << operatorLure("= name", "=", "pg_catalog.name", "pg_catalog.bool")
                                << "SELECT 'a'::name = 'a'::name" << "= name";
        QTest::newRow("= char") << operatorLure("= char", "=", "pg_catalog.\"char\"", "pg_catalog.bool")
                                << "SELECT 'a'::\"char\" = 'a'::\"char\"" << "= char";
        QTest::newRow("= oid") << operatorLure("= oid", "=", "pg_catalog.oid", "pg_catalog.bool")
                               << "SELECT 1::oid = 1::oid" << "= oid";
        QTest::newRow("> int2") << operatorLure("> int2", ">", "pg_catalog.int2", "pg_catalog.bool")
                                << "SELECT 2::int2 > 1::int2" << "> int2";
        QTest::newRow("|| text") << operatorLure("|| text", "||", "pg_catalog.text", "pg_catalog.text")
                                 << "SELECT 'a'::text || 'b'::text" << "|| text";
        QTest::newRow("type text") << typeLure("text") << "SELECT 'a'::text" << "text";
        QTest::newRow("type oid") << typeLure("oid") << "SELECT 1::oid" << "oid";
        QTest::newRow("type int2") << typeLure("int2") << "SELECT 1::int2" << "int2";
        QTest::newRow("type float8") << typeLure("float8") << "SELECT 1::float8" << "float8";
    }
    // Another role's look-alikes of the server's functions, operators and types never run in a
    // statement of ours, whatever the role's search_path: opening, walking, counting, posting,
    // inserting and deleting, and the query window's own statement, run only the server's.
    void noLookAlikeRuns()
    {
        QFETCH(QString, plant);
        QFETCH(QString, probe);
        QFETCH(QString, name);
        ServerFixture server;
        server.exec(QString::fromUtf8(Persons));
        server.exec(QStringLiteral("CREATE TABLE woerter (wort varchar(30) PRIMARY KEY, bedeutung varchar(80));"
                                   "INSERT INTO woerter VALUES ('Apfel', 'Obst'), ('Birne', 'Obst'), ('Kohl', 'Gemüse')"));
        setUpLure(server);
        server.exec(plant, false);
        static int rows = 0;
        const QString victim = role(server, QStringLiteral("opfer%1").arg(++rows));
        server.exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2; GRANT ALL ON namen, woerter TO %2;"
                                   "ALTER ROLE %2 SET search_path = %3, pg_catalog")
                        .arg(server.schema(), victim, lureSchema()));
        server.writeMap({}, ServerFixture::connectionString() + QStringLiteral(" user=") + victim);
        const QString calls = QStringLiteral("SELECT string_agg(DISTINCT what, ',') FROM %1.calls").arg(lureSchema());

        const QString failed = failure([&] {
            auto t = table(server.directory());
            t->Open();
            t->Next();
            t->Last();
            t->Prior();
            QCOMPARE(t->RecNo(), 2);
            QCOMPARE(t->RecordCount(), 3);
            t->Edit();
            t->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Berta"));
            t->FieldByName(QStringLiteral("ort"))->SetAsString(QStringLiteral("Ulm"));
            t->Post();
            t->Insert();
            t->FieldByName(QStringLiteral("nr"))->SetAsInteger(9);
            t->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Dora"));
            t->Post();
            t->First();
            t->Delete();
            auto words = table(server.directory(), QStringLiteral("woerter.db"));
            words->Open();
            words->Next();
            words->Edit();
            words->FieldByName(QStringLiteral("bedeutung"))->SetAsString(QStringLiteral("Frucht"));
            words->Post();
            words->Next();
            words->Prior();
            QCOMPARE(words->FieldByName(QStringLiteral("wort"))->AsString(), QStringLiteral("Birne"));
            auto q = query(server.directory(), QStringLiteral("SELECT * FROM woerter.db"));
            q->Open();
            q->Last();
        });
        QCOMPARE(failed, QString());
        QCOMPARE(server.read(calls), QStringLiteral("<null>"));
        QCOMPARE(server.read(QStringLiteral("SELECT string_agg(name || ort, ',' ORDER BY nr) FROM namen")),
                 QStringLiteral("BertaUlm,ClaraBonn"));

        // The look-alike is live for this role: a user's own statement runs it.
        QCOMPARE(failure([&] { query(server.directory(), probe)->Open(); }), QString());
        QCOMPARE(server.read(calls), name);
    }

    // A key of an extension's type is ordered and compared by the extension's operators, wherever
    // the extension lives, alone or beside a column of the catalog's types.
    void keyOfAnExtensionsType()
    {
        ServerFixture server;
        server.exec(QStringLiteral("DROP EXTENSION IF EXISTS citext CASCADE; CREATE EXTENSION citext SCHEMA %1;"
                                   "CREATE TABLE k (name citext, n int, ort text, PRIMARY KEY (name, n));"
                                   "INSERT INTO k VALUES ('clara', 1, 'a'), ('Bernd', 2, 'b'), ('anna', 1, 'c'), ('BERND', 1, 'd')")
                        .arg(server.schema()));
        auto t = table(server.directory(), QStringLiteral("k.db"));
        t->Open();
        QStringList walked;
        for (; !t->Eof(); t->Next())
            walked << t->FieldByName(QStringLiteral("name"))->AsString() + t->FieldByName(QStringLiteral("n"))->AsString();
        QCOMPARE(walked.join(QLatin1Char(' ')), QStringLiteral("anna1 BERND1 Bernd2 clara1"));
        t->Prior();
        QCOMPARE(t->FieldByName(QStringLiteral("n"))->AsInteger(), 2);
        t->Edit();
        t->FieldByName(QStringLiteral("ort"))->SetAsString(QStringLiteral("neu"));
        t->Post();
        QCOMPARE(server.read(QStringLiteral("SELECT string_agg(ort, ',' ORDER BY name, n) FROM k")), QStringLiteral("c,d,neu,a"));
    }

    void keysOfTypesOfTheirOwn_data()
    {
        QTest::addColumn<QString>("type");   // made in the table's schema, then named t
        QTest::addColumn<QStringList>("keys"); // in their order
        QTest::newRow("range") << "CREATE TYPE t AS RANGE (subtype = float8)" << QStringList{"[1,2)", "[2,3)", "[3,4)"};
        QTest::newRow("composite") << "CREATE TYPE t AS (a int, b text)" << QStringList{"(1,x)", "(2,a)", "(2,b)"};
        QTest::newRow("enum") << "CREATE TYPE t AS ENUM ('rot', 'gruen', 'blau')" << QStringList{"rot", "gruen", "blau"};
        QTest::newRow("array of an enum") << "CREATE TYPE f AS ENUM ('rot', 'gruen'); CREATE DOMAIN t AS f[]"
                                          << QStringList{"{rot}", "{rot,gruen}", "{gruen}"};
    }
    // A key of a type made in the schema (whose operators are the catalog's) walks and posts by
    // the catalog's operators: look-alikes that anyone may put beside the type never run.
    void keysOfTypesOfTheirOwn()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, keys);
        ServerFixture server;
        setUpLure(server);
        server.exec(type);
        server.exec(QStringLiteral("CREATE TABLE k (key t PRIMARY KEY, n int)"));
        for (int i = keys.size() - 1; i >= 0; --i)
            server.exec(QStringLiteral("INSERT INTO k VALUES ('%1', %2)").arg(keys[i]).arg(i + 1));
        // The base type of a domain, else the type.
        const QString planted = server.read(QStringLiteral("SELECT coalesce(nullif(typbasetype, 0), oid)::regtype FROM pg_type "
                                                           "WHERE typname = 't' AND typnamespace = '%1'::regnamespace")
                                                .arg(server.schema()));
        for (const char *symbol : {"=", "<", ">", "<=", ">="}) {
            static int made = 0;
            const QString function = QStringLiteral("%1.lure%2").arg(server.schema()).arg(++made);
            server.exec(QStringLiteral("CREATE FUNCTION %1(a %2, b %2) RETURNS bool LANGUAGE sql AS $$ SELECT %3.logged('%4') $$;"
                                       "CREATE OPERATOR %5.%4 (LEFTARG = %2, RIGHTARG = %2, FUNCTION = %1)")
                            .arg(function, planted, lureSchema(), QLatin1String(symbol), server.schema()));
        }
        auto t = table(server.directory(), QStringLiteral("k.db"));
        const QString walked = failure([&] {
            t->Open();
            QCOMPARE(column(*t, QStringLiteral("n")), (QStringList{"1", "2", "3"}));
            t->Prior();
            QCOMPARE(t->FieldByName(QStringLiteral("n"))->AsInteger(), 2);
            t->Edit();
            t->FieldByName(QStringLiteral("n"))->SetAsInteger(20);
            t->Post();
            t->SetRecNo(3);
            QCOMPARE(t->RecNo(), 3);
        });
        QCOMPARE(walked, QString());
        QCOMPARE(server.read(QStringLiteral("SELECT string_agg(n::text, ',' ORDER BY key) FROM k")), QStringLiteral("1,20,3"));
        QCOMPARE(server.read(QStringLiteral("SELECT string_agg(DISTINCT what, ',') FROM %1.calls").arg(lureSchema())),
                 QStringLiteral("<null>"));
    }

    // Numbers of arbitrary precision are kept as the server's exact decimal text, in keys, checks
    // and posts; every field takes back what it shows, a time zone's offset and a fraction of a
    // second included.
    void exactValues()
    {
        ServerFixture server;
        server.exec(QStringLiteral(
            "CREATE TABLE z (k numeric(30,20) PRIMARY KEY, betrag numeric, t timestamptz, u timetz, d timestamp, notiz text);"
            "INSERT INTO z VALUES (0.10000000000000000001, 1.50, '2024-03-01 11:34:56.789+00', '11:34:56.5+02', "
            "'2024-03-01 11:34:56.123456', 'a'), (0.10000000000000000002, 12345678901234567890.123456789, NULL, NULL, NULL, 'b'), "
            "(0.10000000000000000003, -0.000000000000000000000001, NULL, NULL, NULL, 'c')"));
        const QString allValues = QStringLiteral("SELECT string_agg(concat_ws('|', k, betrag, t, u, d, notiz), ' ' ORDER BY k) FROM z");
        const QString before = server.read(allValues);
        auto t = table(server.directory(), QStringLiteral("z.db"));
        t->Open();
        QCOMPARE(column(*t, QStringLiteral("k")),
                 QStringList({"0,10000000000000000001", "0,10000000000000000002", "0,10000000000000000003"}));
        QCOMPARE(column(*t, QStringLiteral("betrag")),
                 QStringList({"1,50", "12345678901234567890,123456789", "-0,000000000000000000000001"}));
        // Each record given back what each field shows, posted: nothing changes.
        for (t->First(); !t->Eof(); t->Next()) {
            t->Edit();
            for (int i = 0; i < t->FieldCount(); ++i)
                t->Fields(i)->SetAsString(t->Fields(i)->AsString());
            t->FieldByName(QStringLiteral("notiz"))->SetAsString(t->FieldByName(QStringLiteral("notiz"))->AsString() + QStringLiteral("!"));
            QCOMPARE(failure([&] { t->Post(); }), QString());
        }
        QCOMPARE(server.read(allValues), QString(before).replace(QStringLiteral("|a"), QStringLiteral("|a!"))
                                             .replace(QStringLiteral("|b"), QStringLiteral("|b!"))
                                             .replace(QStringLiteral("|c"), QStringLiteral("|c!")));
        // A moment typed with another offset is the moment meant; a number typed with a comma is
        // the number; text that is neither is refused in German.
        t->First();
        t->Edit();
        t->FieldByName(QStringLiteral("t"))->SetAsString(QStringLiteral("2024-03-01 12:34:56.789+01"));
        t->FieldByName(QStringLiteral("betrag"))->SetAsString(QStringLiteral("-2,000000000000000000001"));
        t->Post();
        QCOMPARE(server.read(QStringLiteral("SELECT t = '2024-03-01 11:34:56.789+00' AND betrag = -2.000000000000000000001 "
                                            "FROM z WHERE notiz = 'a!'")),
                 QStringLiteral("t"));
        t->Edit();
        QCOMPARE(failure([&] { t->FieldByName(QStringLiteral("betrag"))->SetAsString(QStringLiteral("1.2.3")); }),
                 QStringLiteral("'1.2.3' ist kein gültiger Wert für das Feld 'betrag': erwartet wird eine Zahl mit "
                                "Dezimalkomma und ohne Tausenderpunkte, etwa 1234,5"));
        QCOMPARE(failure([&] { t->FieldByName(QStringLiteral("d"))->SetAsString(QStringLiteral("2024-03-01 11:34:56+01")); }),
                 QStringLiteral("'2024-03-01 11:34:56+01' ist kein gültiger Datums- und Zeitwert für das Feld 'd'"));
        t->Cancel();
        // A record found by its exact key, and deleted by it.
        t->Last();
        t->Delete();
        QCOMPARE(server.read(QStringLiteral("SELECT count(*) FROM z")), QStringLiteral("2"));
    }

    // A record is changed and deleted whatever the types of its columns: the check that nobody
    // changed it since it was read takes every value read back as equal to itself, and a field
    // takes back what it shows.
    void everyTypeReadBackIsItself_data()
    {
        QTest::addColumn<QString>("made"); // made in the table's schema first, where the type needs it
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        auto base = [](const char *type, const char *first, const char *second) {
            QTest::newRow(type) << QString() << QString::fromLatin1(type) << QString::fromUtf8(first) << QString::fromUtf8(second);
        };
        base("smallint", "-7", "12");
        base("integer", "1", "2");
        base("bigint", "9007199254740993", "-1");
        base("numeric(10,3)", "1.500", "-2.25");
        base("real", "0.1", "3.4e38");
        base("double precision", "0.1", "-1e-300");
        base("money", "12.34", "-0.5");
        base("boolean", "true", "false");
        base("text", "Anna ", "Ärger");
        base("varchar(10)", "Anna ", "Bernd");
        base("char(5)", "ab", "abcde");
        base("name", "anna", "bernd");
        base("\"char\"", "a", "b");
        base("bytea", "\\x00ff", "\\x41");
        base("date", "2024-02-29", "1999-12-31");
        base("time", "11:34:56.5", "00:00:00");
        base("timetz", "11:34:56+02", "23:59:59-05");
        base("timestamp", "2024-03-01 11:34:56.123456", "2000-01-01 00:00:00");
        base("timestamptz", "2024-03-01 11:34:56.789+00", "1970-01-01 00:00:00+00");
        base("interval", "1 day 02:03:04", "-3 months");
        base("inet", "::1", "192.168.0.1/24");
        base("cidr", "10.0.0.0/8", "::/0");
        base("macaddr", "08:00:2b:01:02:03", "00:00:00:00:00:00");
        base("macaddr8", "08:00:2b:01:02:03:04:05", "00:00:00:ff:fe:00:00:00");
        base("uuid", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11", "00000000-0000-0000-0000-000000000000");
        base("json", "{\"a\": 1,  \"b\": [1, 2]}", "[]");
        base("jsonb", "{\"b\": [1, 2], \"a\": 1}", "null");
        base("xml", "<a x=\"1\">Text</a>", "<b/>");
        base("point", "(1.5,2)", "(0,0)");
        base("line", "{1,-1,0}", "{0,1,2}");
        base("lseg", "[(0,0),(1,1)]", "[(1,2),(3,4)]");
        base("box", "(1,1),(0,0)", "(3,4),(1,2)");
        base("path", "[(0,0),(1,1),(2,0)]", "((0,0),(1,1))");
        base("polygon", "((0,0),(1,1),(1,0))", "((0,0),(2,2),(2,0))");
        base("circle", "<(0,0),1>", "<(1,2),3>");
        base("bit(3)", "101", "000");
        base("bit varying(5)", "1", "10101");
        base("tsvector", "'a' 'b':2", "'c'");
        base("tsquery", "'a' & 'b'", "'c' | !'d'");
        base("pg_lsn", "16/B374D848", "0/0");
        base("oid", "12345", "0");
        base("int4range", "[1,5)", "empty");
        base("integer[]", "{1,2,NULL}", "{}");
        base("text[]", "{\"a b\",c}", "{\"\"}");
        base("char(3)[]", "{a,bc}", "{xyz}");
        QTest::newRow("a domain over char(5)") << "CREATE DOMAIN t AS char(5)" << "t" << "ab" << "abc";
        QTest::newRow("a domain over inet") << "CREATE DOMAIN t AS inet" << "t" << "::1" << "10.1.2.3";
        QTest::newRow("an enum") << "CREATE TYPE t AS ENUM ('rot', 'gruen')" << "t" << "rot" << "gruen";
        QTest::newRow("a composite") << "CREATE TYPE t AS (a int, b char(3), c inet)" << "t" << "(1,x,::1)" << "(2,,)";
        QTest::newRow("a range of its own") << "CREATE TYPE t AS RANGE (subtype = float8)" << "t" << "[0.1,2)" << "(,3]";
        QTest::newRow("an array of a domain") << "CREATE DOMAIN d AS char(4); CREATE DOMAIN t AS d[]" << "t" << "{ab}" << "{abcd,c}";
        QTest::newRow("a composite of NULL fields") << "CREATE TYPE t AS (a int, b text)" << "t" << "(,)" << "(1,)";
    }
    void everyTypeReadBackIsItself()
    {
        QFETCH(QString, made);
        QFETCH(QString, type);
        QFETCH(QString, first);
        QFETCH(QString, second);
        ServerFixture server;
        if (!made.isEmpty())
            server.exec(made);
        server.exec(QStringLiteral("CREATE TABLE w (nr integer PRIMARY KEY, v %1, notiz text);"
                                   "INSERT INTO w VALUES (1, $x$%2$x$, 'a'), (2, $x$%3$x$, 'b')")
                        .arg(type, first, second));
        auto t = table(server.directory(), QStringLiteral("w.db"));
        t->Open();
        t->Last();
        const QString shownSecond = t->FieldByName(QStringLiteral("v"))->AsString();
        t->First();
        // Unchanged: another field of the record is changed.
        t->Edit();
        t->FieldByName(QStringLiteral("notiz"))->SetAsString(QStringLiteral("a!"));
        QCOMPARE(failure([&] { t->Post(); }), QString());
        QCOMPARE(server.read(QStringLiteral("SELECT notiz FROM w WHERE nr = 1")), QStringLiteral("a!"));
        // Changed to what the other record shows: the server holds the other record's value.
        t->Edit();
        t->FieldByName(QStringLiteral("v"))->SetAsString(shownSecond);
        t->FieldByName(QStringLiteral("notiz"))->SetAsString(QStringLiteral("a!!"));
        QCOMPARE(failure([&] { t->Post(); }), QString());
        QCOMPARE(server.read(QStringLiteral("SELECT (SELECT v::text FROM w WHERE nr = 1) = (SELECT v::text FROM w WHERE nr = 2)")),
                 QStringLiteral("t"));
        // And deleted.
        QCOMPARE(failure([&] { t->Delete(); }), QString());
        QCOMPARE(server.read(QStringLiteral("SELECT string_agg(nr::text, ',') FROM w")), QStringLiteral("2"));
        // Another program's change of the value is seen, a NULL where there was a value too.
        QCOMPARE(t->FieldByName(QStringLiteral("nr"))->AsInteger(), 2);
        server.exec(QStringLiteral("UPDATE w SET v = NULL WHERE nr = 2"));
        t->Edit();
        t->FieldByName(QStringLiteral("notiz"))->SetAsString(QStringLiteral("b!"));
        QVERIFY(!failure([&] { t->Post(); }).isEmpty());
        QCOMPARE(server.read(QStringLiteral("SELECT notiz FROM w WHERE nr = 2")), QStringLiteral("b"));
    }

    // A connection string that libpq cannot read is not repeated: it may hold a password.
    void unreadableConnectionString()
    {
        ServerFixture server;
        server.writeMap({}, QStringLiteral("postgresql://ich:GEHEIM%ZZ@[::1/db"));
        auto t = table(server.directory());
        const QString message = failure([&] { t->Open(); });
        QVERIFY2(!message.contains(QStringLiteral("GEHEIM")), qPrintable(message));
        QCOMPARE(message, QStringLiteral("engine: Der Datenbankserver für das Verzeichnis '%1' ist nicht zu erreichen: "
                                         "die Angabe 'server' in der Datenbankliste ist nicht zu lesen")
                              .arg(server.directory()));
    }
};

QTEST_GUILESS_MAIN(tst_Server)
#include "tst_server.moc"
