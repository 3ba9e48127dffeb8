// Table files for a test: a temporary directory that drive C: maps to, and files made there with
// plain SQLite, the way another program would make them.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <string>

class TableFixture
{
public:
    TableFixture()
    {
        qputenv("DATBROWSER_DRIVE_C", m_root.path().toUtf8());
        qputenv("XDG_DATA_HOME", m_root.filePath(QStringLiteral("xdg")).toUtf8());
    }

    QString root() const { return m_root.path(); }
    // A database map without server directories, for the tests that also use one with them.
    void mapNoServers() const
    {
        QFile map(m_root.filePath(QStringLiteral("databases.ini")));
        if (!map.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(map.fileName()));
        qputenv("DATBROWSER_DATABASES", map.fileName().toUtf8());
    }
    // A native path below the mapped root; the directory is made.
    QString dir(const QString &relative) const
    {
        QDir(m_root.path()).mkpath(relative);
        return m_root.filePath(relative);
    }
    QString path(const QString &relative) const { return m_root.filePath(relative); }

    // Runs SQL on a file with a connection of its own, as another program would.
    static void exec(const QString &file, const QString &sql)
    {
        sqlite3 *db = nullptr;
        if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK)
            qFatal("cannot open %s", qPrintable(file));
        char *error = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK)
            qFatal("%s: %s", qPrintable(sql), error);
        sqlite3_close(db);
    }

    // Runs SQL on a file as another program would that does not wait for locks; SQLite's result
    // code (SQLITE_BUSY while this process holds the file).
    static int tryExec(const QString &file, const QString &sql)
    {
        sqlite3 *db = nullptr;
        sqlite3_open(file.toUtf8().constData(), &db);
        const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return rc;
    }

    // The persons table of the record editor, with three persons.
    QString makePersons(const QString &relativeDir = QStringLiteral("quenbrix/kelmor/database"),
                        const QString &fileName = QStringLiteral("namen.db")) const
    {
        const QString file = QDir(dir(relativeDir)).filePath(fileName);
        exec(file, QStringLiteral(
                       "CREATE TABLE namen (Nr INTEGER PRIMARY KEY, Vorname VARCHAR(20), Famname VARCHAR(25) NOT NULL,"
                       " \"Alter\" SMALLINT, Eigenschaften TEXT);"
                       "INSERT INTO namen VALUES (1, 'Anna', 'Becker', 34, 'liest gern');"
                       "INSERT INTO namen VALUES (2, 'Bernd', 'Schulz', 51, NULL);"
                       "INSERT INTO namen VALUES (3, 'Clara', 'Weber', 27, 'zwei\nZeilen');"));
        return file;
    }

    // Reads one value with a connection of its own.
    static QString read(const QString &file, const QString &sql)
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *stmt = nullptr;
        QString result = QStringLiteral("<error>");
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK) {
            const int rc = sqlite3_step(stmt);
            result = rc == SQLITE_ROW ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)))
                                      : QStringLiteral("<none>");
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return result;
    }

private:
    QTemporaryDir m_root;
};
