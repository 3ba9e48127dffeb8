// DatabaseMap: reading databases.ini, and looking a directory up in it.
#include "common/DatabaseMap.h"

#include "common/EngineError.h"
#include "common/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace engine {

namespace {

std::string trimmed(const std::string &text)
{
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

} // namespace

std::string comparableDirectory(const std::string &directory)
{
    std::string comparable;
    for (char c : trimmed(directory)) {
        const char slash = c == '\\' ? '/' : c;
        if (slash == '/' && !comparable.empty() && comparable.back() == '/')
            continue;
        comparable += slash;
    }
    while (comparable.size() > 1 && comparable.back() == '/' && comparable[comparable.size() - 2] != ':')
        comparable.pop_back();
    return hasDriveLetter(comparable) ? foldCase(comparable) : comparable;
}

std::string referenceDirectory(const std::string &base, const std::string &reference)
{
    const std::size_t slash = reference.find_last_of("/\\");
    if (slash == std::string::npos)
        return {};
    std::string directory = reference.substr(0, slash + 1);
    const bool absolute = hasDriveLetter(directory) || directory[0] == '/' || directory[0] == '\\';
    if (!absolute)
        directory = base + "/" + directory;
    for (char &c : directory)
        c = c == '\\' ? '/' : c;
    std::string normal = std::filesystem::path(directory).lexically_normal().generic_string();
    // A drive path keeps its root: "c:/.." is "c:/".
    if (hasDriveLetter(directory) && !hasDriveLetter(normal))
        normal = directory.substr(0, 2) + "/";
    return normal;
}

// The user's own map goes first; where the user has none, the first map that an administrator laid
// in the system's configuration directories ($XDG_CONFIG_DIRS, by default /etc/xdg), in the order
// the XDG rules give them, serves every desk. With none at all, the user's place (an empty map).
std::string DatabaseMap::defaultPath()
{
    if (const char *named = std::getenv("DATBROWSER_DATABASES"); named && *named)
        return named;
    const std::string name = "/datbrowser/databases.ini";
    const char *config = std::getenv("XDG_CONFIG_HOME");
    const char *home = std::getenv("HOME");
    const std::string own = (config && *config ? std::string(config) : std::string(home ? home : "") + "/.config") + name;
    auto isFile = [](const std::string &path) {
        struct stat file;
        return ::stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode);
    };
    if (isFile(own))
        return own;
    const char *dirs = std::getenv("XDG_CONFIG_DIRS");
    std::istringstream list(dirs && *dirs ? dirs : "/etc/xdg");
    for (std::string dir; std::getline(list, dir, ':');) {
        // Relative entries are not taken, as the XDG rules say.
        if (!dir.empty() && dir[0] == '/' && isFile(dir + name))
            return dir + name;
    }
    return own;
}

DatabaseMap DatabaseMap::load(const std::string &path)
{
    DatabaseMap map;
    std::ifstream file(path);
    if (!file)
        return map;
    std::string line;
    int number = 0;
    int sectionLine = 0;
    auto fail = [](Problem problem) { throw EngineError(DatabaseMapCode, std::move(problem)); };
    auto closeSection = [&] {
        if (!map.m_databases.empty() && map.m_databases.back().connection.empty())
            fail(problem::MapWithoutServer{path, std::to_string(sectionLine), map.m_databases.back().directory});
    };
    while (std::getline(file, line)) {
        ++number;
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == ';' || text[0] == '#')
            continue;
        if (text.front() == '[') {
            if (text.back() != ']' || text.size() < 3)
                fail(problem::MapBadLine{path, std::to_string(number)});
            closeSection();
            const std::string directory = trimmed(text.substr(1, text.size() - 2));
            for (const ServerDatabase &listed : map.m_databases) {
                if (comparableDirectory(listed.directory) == comparableDirectory(directory))
                    fail(problem::MapDirectoryTwice{path, std::to_string(number), directory});
            }
            map.m_databases.push_back({directory, {}, {}});
            sectionLine = number;
            continue;
        }
        const auto equals = text.find('=');
        // The line itself is not shown: it may hold a password.
        if (equals == std::string::npos || map.m_databases.empty())
            fail(problem::MapBadLine{path, std::to_string(number)});
        const std::string key = foldCase(trimmed(text.substr(0, equals)));
        const std::string value = trimmed(text.substr(equals + 1));
        if (key == "server")
            map.m_databases.back().connection = value;
        else if (key == "schema")
            map.m_databases.back().schema = value;
        else
            fail(problem::MapUnknownKey{path, std::to_string(number), trimmed(text.substr(0, equals))});
    }
    closeSection();
    return map;
}

const DatabaseMap &DatabaseMap::current()
{
    // Asked at every open and every statement: one stat tells whether the file is as last read.
    struct Seen
    {
        std::string path;
        bool exists = false;
        std::int64_t seconds = 0;
        std::int64_t nanoseconds = 0;
        std::int64_t size = 0;
        bool operator==(const Seen &other) const
        {
            return path == other.path && exists == other.exists && seconds == other.seconds
                   && nanoseconds == other.nanoseconds && size == other.size;
        }
    };
    // Each thread keeps its own copy (the windows' to name drives, the engine's to open tables):
    // one reading it while the other reads it anew would see half a map.
    static thread_local DatabaseMap map;
    static thread_local std::optional<Seen> loaded;
    Seen now;
    now.path = defaultPath();
    struct stat file;
    now.exists = ::stat(now.path.c_str(), &file) == 0 && S_ISREG(file.st_mode);
    if (now.exists) {
        now.seconds = file.st_mtim.tv_sec;
        now.nanoseconds = file.st_mtim.tv_nsec;
        now.size = file.st_size;
    }
    // A map named on purpose must be there: a mistyped name would put tables on the local disk
    // that were meant for the server.
    const char *named = std::getenv("DATBROWSER_DATABASES");
    if (!now.exists && named && *named)
        throw EngineError(DatabaseMapCode, problem::MapMissing{now.path});
    if (!loaded || !(*loaded == now)) {
        // A map that cannot be read is read again next time, so that the error shows until fixed.
        loaded.reset();
        map = load(now.path);
        loaded = now;
    }
    return map;
}

std::optional<ServerDatabase> DatabaseMap::serverFor(const std::string &directory) const
{
    const std::string wanted = comparableDirectory(directory);
    for (const ServerDatabase &database : m_databases) {
        if (comparableDirectory(database.directory) == wanted)
            return database;
    }
    // A drive path and the native path that it maps to are the same directory (the file list
    // names directories natively, data sets mostly by drive letter).
    auto native = [](const std::string &path) -> std::string {
        if (!hasDriveLetter(path))
            return comparableDirectory(path);
        try {
            return comparableDirectory(resolvePath(path));
        } catch (const EngineError &) {
            return {}; // an unmapped drive names no directory here
        }
    };
    const std::string wantedNative = native(directory);
    if (wantedNative.empty())
        return std::nullopt;
    for (const ServerDatabase &database : m_databases) {
        if (native(database.directory) == wantedNative)
            return database;
    }
    return std::nullopt;
}

} // namespace engine
