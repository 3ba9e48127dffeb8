// A server database for a test, on the throwaway PostgreSQL server that ctest starts: a schema of
// this test process's own, made empty for each fixture, and a database map (databases.ini, named
// by DATBROWSER_DATABASES) that maps a temporary directory to it. SQL runs on it through a libpq
// connection of the fixture's own, as another program's would.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <libpq-fe.h>

#include <memory>

class ServerFixture
{
public:
    ServerFixture()
    {
        m_schema = QStringLiteral("probe_%1").arg(QCoreApplication::applicationPid());
        m_directory = m_root.filePath(QStringLiteral("server"));
        QDir().mkpath(m_directory);
        m_conn = connect(connectionString());
        exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE; CREATE SCHEMA %1").arg(m_schema), false);
        writeMap({});
    }
    ~ServerFixture() { PQfinish(m_conn); }

    // The test server, as ctest's environment names it.
    static QString connectionString()
    {
        const QByteArray server = qgetenv("DATBROWSER_TEST_SERVER");
        if (server.isEmpty())
            qFatal("DATBROWSER_TEST_SERVER is not set: run the test through ctest, which starts the server");
        return QString::fromUtf8(server);
    }

    // The directory mapped to the schema (native).
    QString directory() const { return m_directory; }
    QString schema() const { return m_schema; }
    QString root() const { return m_root.path(); }

    // Rewrites the map: the fixture's directory to its schema, and the extra lines after it.
    void writeMap(const QString &extra, const QString &server = QString())
    {
        const QString map = m_root.filePath(QStringLiteral("databases.ini"));
        QFile file(map);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(map));
        file.write(QStringLiteral("[%1]\nserver = %2\nschema = %3\n%4")
                       .arg(m_directory, server.isEmpty() ? connectionString() : server, m_schema, extra)
                       .toUtf8());
        file.close();
        qputenv("DATBROWSER_DATABASES", map.toUtf8());
    }

    // Runs SQL in the schema (several statements may be given).
    void exec(const QString &sql, bool inSchema = true) const
    {
        const QString text = inSchema ? QStringLiteral("SET search_path = %1; %2").arg(m_schema, sql) : sql;
        PGresult *result = PQexec(m_conn, text.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(result);
        const QByteArray error = PQresultErrorMessage(result);
        PQclear(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            qFatal("%s: %s", qPrintable(sql), error.constData());
    }

    // The first value that sql reads in the schema, "<null>" for NULL, "<none>" for no row.
    QString read(const QString &sql) const
    {
        exec(QStringLiteral("SELECT 1"));
        PGresult *result = PQexec(m_conn, QStringLiteral("SET search_path = %1; %2").arg(m_schema, sql).toUtf8().constData());
        QString value = QStringLiteral("<error> ") + QString::fromUtf8(PQresultErrorMessage(result));
        if (PQresultStatus(result) == PGRES_TUPLES_OK) {
            value = PQntuples(result) == 0    ? QStringLiteral("<none>")
                    : PQgetisnull(result, 0, 0) ? QStringLiteral("<null>")
                                                : QString::fromUtf8(PQgetvalue(result, 0, 0));
        }
        PQclear(result);
        return value;
    }

    // Connects again after the server restarted.
    void reconnect()
    {
        PQfinish(m_conn);
        m_conn = connect(connectionString());
    }

    // Restarts the server (stopping it fast, as an administrator would).
    static void restartServer()
    {
        const QByteArray command = qgetenv("DATBROWSER_TEST_SERVER_CTL");
        if (command.isEmpty() || std::system(command.constData()) != 0)
            qFatal("cannot restart the test server");
    }

    static PGconn *connect(const QString &connection)
    {
        PGconn *conn = PQconnectdb(connection.toUtf8().constData());
        if (PQstatus(conn) != CONNECTION_OK)
            qFatal("cannot reach the test server: %s", PQerrorMessage(conn));
        PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr);
        return conn;
    }

private:
    QTemporaryDir m_root;
    QString m_directory;
    QString m_schema;
    PGconn *m_conn = nullptr;
};
