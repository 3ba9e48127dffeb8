// Paths: the drive map and case-insensitive resolution below a mapped root.
#include "common/Paths.h"

#include "common/EngineError.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace engine {

namespace {

// An unset variable and an empty one both come out as "", so callers need only test for empty.
std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// Separators only end a part and empty parts are dropped, so "\a\\b/" gives a and b.
std::vector<std::string> splitComponents(const std::string &path)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

// The entry of directory named like name, differing in case alone; "" unless exactly one.
std::string onlyCaseInsensitiveMatch(const fs::path &directory, const std::string &name)
{
    const std::string folded = foldCase(name);
    std::string match;
    int matches = 0;
    std::error_code error;
    // The error_code overloads keep a missing or unreadable directory from throwing: the loop just
    // ends, and with nothing matched the caller keeps the name as written.
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (foldCase(entry) == folded) {
            match = entry;
            ++matches;
        }
    }
    return matches == 1 ? match : std::string();
}

} // namespace

// Works byte by byte and never changes the length. Letters outside the two ranges handled here
// stay as they are, so names differing in the case of such letters count as different.
std::string foldCase(const std::string &name)
{
    std::string folded = name;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        // Seen as unsigned, since a plain char may be signed and would then never equal 0xC3.
        auto &c = reinterpret_cast<unsigned char &>(folded[i]);
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<unsigned char>(c + 32);
        } else if (c == 0xC3 && i + 1 < folded.size()) {
            // U+00C0..U+00DE (but U+00D7, the multiplication sign) fold to U+00E0..U+00FE.
            auto &next = reinterpret_cast<unsigned char &>(folded[i + 1]);
            // Ä is C3 84 and becomes C3 A4, which is ä.
            if (next >= 0x80 && next <= 0x9E && next != 0x97)
                next = static_cast<unsigned char>(next + 0x20);
            // Steps over the second byte of the pair, which has been dealt with.
            ++i;
        }
    }
    return folded;
}

bool hasDriveLetter(const std::string &path)
{
    // A third character must be a separator, so "c:name" is no drive path and "c:" alone is one.
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':'
           && (path.size() == 2 || path[2] == '\\' || path[2] == '/');
}

std::string driveRoot(char letter)
{
    const char upper = char(std::toupper(static_cast<unsigned char>(letter)));
#ifdef _WIN32
    return std::string(1, upper) + ":\\";
#else
    // A variable set for the letter wins, even for C; only C has a default directory to fall back
    // on.
    const std::string mapped = environment((std::string("DATBROWSER_DRIVE_") + upper).c_str());
    if (!mapped.empty())
        return mapped;
    if (upper != 'C')
        return {};
    std::string data = environment("XDG_DATA_HOME");
    if (data.empty()) {
        const std::string home = environment("HOME");
        if (home.empty())
            return {};
        data = home + "/.local/share";
    }
    return data + "/datbrowser/drive_c";
#endif
}

// Asks driveRoot afresh for each letter, so the list follows the environment as it is at the call.
std::vector<char> mappedDrives()
{
    std::vector<char> drives;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (!driveRoot(letter).empty())
            drives.push_back(letter);
    }
    return drives;
}

std::string resolveFileName(const std::string &nativeDirectory, const std::string &name)
{
    std::error_code error;
    if (fs::exists(fs::path(nativeDirectory) / name, error))
        return name;
    // The directory is listed only after the exact name was not found, as this reads every entry.
    const std::string match = onlyCaseInsensitiveMatch(nativeDirectory, name);
    return match.empty() ? name : match;
}

std::string resolvePath(const std::string &path)
{
#ifdef _WIN32
    return fs::absolute(fs::path(path)).string();
#else
    // Without a drive letter the path is taken as written: no case matching, and relative to the
    // current directory.
    if (!hasDriveLetter(path))
        return fs::absolute(fs::path(path)).lexically_normal().string();

    const std::string root = driveRoot(path[0]);
    if (root.empty())
        throw EngineError(FileMissingCode, problem::DriveNotMapped{std::string(1, char(std::toupper(path[0])))});
    std::vector<std::string> resolved;
    for (const std::string &part : splitComponents(path.substr(2))) {
        if (part == ".")
            continue;
        // Goes up by dropping the last resolved part; at the root there is none to drop, so
        // "c:\a\..\..\b" ends as b below the root.
        if (part == "..") {
            if (!resolved.empty())
                resolved.pop_back();
            continue;
        }
        // Built from the parts already resolved, so that each part is looked up in the directory
        // as it is really spelled on disk.
        fs::path directory = fs::path(root);
        for (const std::string &done : resolved)
            directory /= done;
        resolved.push_back(resolveFileName(directory.string(), part));
    }
    fs::path native = fs::absolute(fs::path(root));
    for (const std::string &part : resolved)
        native /= part;
    return native.lexically_normal().string();
#endif
}

std::string tableStem(const std::string &fileName)
{
    const std::size_t slash = fileName.find_last_of("/\\");
    std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // A leading dot starts no extension: ".db" stays whole, while "a.b.db" gives "a.b".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

TableForFile tableNamed(const std::vector<std::string> &names, const std::string &table)
{
    const std::string folded = foldCase(table);
    TableForFile found;
    for (const std::string &name : names) {
        // An exact match returns at once, even after several names differing in case were met.
        if (name == table)
            return {name, false};
        if (foldCase(name) != folded)
            continue;
        // Set from the second match on; the name is cleared only after the loop, because this test
        // relies on it.
        found.several = !found.name.empty();
        found.name = name;
    }
    if (found.several)
        found.name.clear();
    return found;
}

TableForFile tableForFile(const std::vector<std::string> &names, const std::string &fileName)
{
    return tableNamed(names, tableStem(fileName));
}

std::string listedNames(const std::vector<std::string> &names)
{
    // A file of a thousand tables is named in a box, not listed in it.
    constexpr std::size_t Listed = 12;
    // Each as a statement names it: in quotes where it is no plain name.
    auto named = [](const std::string &name) {
        // A leading digit, a space or a dot makes a name need quotes; bytes from 0x80 up, as in
        // UTF-8 letters, do not.
        bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]));
        for (unsigned char c : name)
            plain = plain && (std::isalnum(c) || c == '_' || c >= 0x80);
        std::string quoted = "\"";
        // A quote inside the name is doubled, so a"b is listed as "a""b".
        for (char c : name)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        return plain ? name : quoted + "\"";
    };
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < Listed; ++i)
        list += (i ? ", " : "") + named(names[i]);
    if (names.size() > Listed)
        list += ", …";
    return list;
}

} // namespace engine
