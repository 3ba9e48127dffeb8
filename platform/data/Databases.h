// Server databases in the data layer's terms: the table files that a server directory shows, and
// the session's passwords, with the prompt that asks the person for one where a server wants a
// password that nothing else supplies.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The table files ("namen.db") that a file list shows for a server directory; nullopt for a
// directory of table files. Throws EDBEngineError where the server cannot be asked.
std::optional<QStringList> ServerTableFiles(const QString &directory);
// Whether the database map puts directory (native or with a drive letter) on a server, without
// asking the server. Throws EDBEngineError where the map cannot be read.
bool OnAServer(const QString &directory);

// The passwords of this session: in memory only, tried in turn where a server asks for one.
void AddPassword(const QString &password);
void RemovePassword(const QString &password);
void RemoveAllPasswords();
// What the password prompt tells the person: the directory that names the database, the server
// (host or socket directory, and port), the database and the user asked for, and whether the
// server refused the password given before.
struct TPasswordRequest
{
    QString Directory;
    QString Host;
    QString Port;
    QString Database;
    QString User;
    bool Refused = false;
};
// Asks for passwords (adding them with AddPassword). False where the person cancelled, which fails
// the open.
void SetPasswordPrompt(std::function<bool(const TPasswordRequest &request)> prompt);
