// The database map: which directories stand for a database on a server. A data set whose
// directory is listed is on that server; every other directory holds table files. The map is the
// file named by DATBROWSER_DATABASES, else $XDG_CONFIG_HOME/datbrowser/databases.ini (by default
// ~/.config/datbrowser/databases.ini); no file, no server directories. One section a directory:
//
//     [c:\quenbrix\kelmor\database]
//     server = service=kelmor
//     schema = personal
//
// "server" is a libpq connection string or URI, passed on untouched; "schema" is optional.
// Lines starting with ';' or '#' are comments. Directories compare as the drive map compares
// them: a drive path without regard to case or to the kind of separator.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace engine {

struct ServerDatabase
{
    std::string directory;  // as the map writes it
    std::string connection; // the libpq connection string or URI
    std::string schema;     // "" for the server's default

    // The same database, under whatever directory: one statement can reach both.
    bool sameDatabase(const ServerDatabase &other) const
    {
        return connection == other.connection && schema == other.schema;
    }
};

class DatabaseMap
{
public:
    // The map in the file at path; an empty map where there is no such file. Throws EngineError
    // naming the file and the line for anything it does not understand (an unknown key, a line
    // that is no section, key or comment, a directory listed twice, a section without a server).
    static DatabaseMap load(const std::string &path);
    // The map where the environment says it is: DATBROWSER_DATABASES, else the user's own
    // ($XDG_CONFIG_HOME/datbrowser/databases.ini), else the first of $XDG_CONFIG_DIRS that has one
    // (an administrator's map for every desk), else the user's place.
    static std::string defaultPath();
    // The map at defaultPath(), read again whenever the file has changed (or appeared, or gone)
    // since it was last read. Throws EngineError as load does, and where DATBROWSER_DATABASES
    // names a file that is not there.
    static const DatabaseMap &current();

    // The server database for a directory as a data set names it, if it is one.
    std::optional<ServerDatabase> serverFor(const std::string &directory) const;
    const std::vector<ServerDatabase> &databases() const { return m_databases; }

private:
    std::vector<ServerDatabase> m_databases;
};

// The directory of a table reference with a path ("..\\x\\namen.db", "/srv/a/namen.db"), taken
// relative to base where it is relative and with "." and ".." resolved; "" for a reference
// without a directory.
std::string referenceDirectory(const std::string &base, const std::string &reference);

// The form in which two directory names compare equal where the drive map takes them as one.
std::string comparableDirectory(const std::string &directory);

} // namespace engine
