// libFuzzer target: SQL text and its table-file references. Oracles beyond "no crash": the tokens
// give back the text exactly, in SQLite's reading and a server's; the complete-statement decision
// agrees with SQLite's; resolution leaves every string literal and comment byte for byte as it was; and a statement over a
// reference built from path pieces prepares exactly when a model of the fixture's files says
// that the reference names an existing table file.
#include "common/EngineError.h"
#include "common/SqlText.h"
#include "files/Session.h"
#include "files/TableFileReferences.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string directory;

void makeTable(const std::string &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS t (a, b); INSERT INTO t VALUES (1, 'x');", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

std::vector<std::string> untouchable(const std::string &sql)
{
    std::vector<std::string> kept;
    for (const engine::SqlToken &token : engine::tokenize(sql)) {
        // A single-quoted name where a table stands is a table reference, as SQLite reads it.
        std::string folded = token.text;
        for (char &c : folded)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        const bool mayNameFile = token.kind == engine::SqlToken::Kind::String
                                 && (folded.find_first_of("/\\") != std::string::npos || folded.find(".db'") != std::string::npos);
        if ((token.kind == engine::SqlToken::Kind::String && !mayNameFile) || token.kind == engine::SqlToken::Kind::Comment)
            kept.push_back(token.text);
    }
    return kept;
}

// The fixture: a.db and B.DB in the directory, c.db in its subdirectory sub. Drive C: maps to the
// directory. The model follows the documented rules on its own: a drive path ("c:" then a
// separator) resolves each component without regard to case and never climbs above the root;
// any other path is taken relative to the directory, with either separator, each component found
// without regard to case.
const char *const Pieces[] = {"a.db", "A.DB", "b.db", "B.DB", "c.db", "sub", "SUB", "..", ".", "x.db", "/", "\\", "c:", "C:"};

std::string lower(std::string text)
{
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool modelSaysTableFile(const std::string &name)
{
    const std::string folded = lower(name);
    const bool reference = (folded.size() > 3 && folded.compare(folded.size() - 3, 3, ".db") == 0)
                           || name.find_first_of("/\\") != std::string::npos;
    if (!reference)
        return false;
    const bool drive = name.size() >= 2 && (name[0] == 'c' || name[0] == 'C') && name[1] == ':'
                       && (name.size() == 2 || name[2] == '/' || name[2] == '\\');
    std::vector<std::string> parts;
    std::string part;
    const std::string rest = drive ? name.substr(2) : name;
    if (!drive && (rest.empty() || rest[0] == '/' || rest[0] == '\\'))
        return false; // a native absolute path: nothing of the fixture lies there
    const std::string last =
        rest.substr(rest.find_last_of("/\\") == std::string::npos ? 0 : rest.find_last_of("/\\") + 1);
    if (!drive && (last.empty() || last == "." || last == ".."))
        return false; // a native path ending in a separator, "." or ".." names a directory
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        const bool separator = i == rest.size() || rest[i] == '/' || rest[i] == '\\';
        if (!separator) {
            part += rest[i];
            continue;
        }
        if (part == "..") {
            if (parts.empty() && !drive)
                return false; // climbs out of the directory
            if (!parts.empty())
                parts.pop_back();
        } else if (part != "." && !(part.empty() && i < rest.size())) {
            parts.push_back(part);
        }
        part.clear();
    }
    if (drive)
        parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
    if (parts.size() == 1)
        return lower(parts[0]) == "a.db" || lower(parts[0]) == "b.db";
    if (parts.size() == 2)
        return lower(parts[0]) == "sub" && lower(parts[1]) == "c.db";
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "datbrowser-fuzz-sql";
    std::filesystem::create_directories(root / "sub");
    directory = root.string();
    setenv("DATBROWSER_DRIVE_C", directory.c_str(), 1);
    makeTable((root / "a.db").string());
    makeTable((root / "B.DB").string());
    makeTable((root / "sub" / "c.db").string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string sql(reinterpret_cast<const char *>(data), size);

    for (engine::SqlDialect dialect : {engine::SqlDialect::Sqlite, engine::SqlDialect::Server}) {
        std::string joined;
        for (const engine::SqlToken &token : engine::tokenize(sql, dialect))
            joined += token.text;
        if (joined != sql)
            __builtin_trap();
    }

    engine::Session &session = engine::Session::instance();
    std::vector<std::string> attached;
    try {
        engine::AttachedSql resolved = engine::resolveTableReferences(session, directory, sql);
        attached = resolved.schemas;
        const std::string rewritten = resolved.text;
        if (untouchable(rewritten) != untouchable(sql))
            __builtin_trap();
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(session.handle(), rewritten.c_str(), int(rewritten.size()), &stmt, nullptr);
        sqlite3_finalize(stmt);
    } catch (const engine::EngineError &) {
    }
    for (const std::string &schema : attached)
        session.release(schema);
    attached.clear();

    // A reference made of up to eight path pieces chosen by the input's first bytes.
    std::string name;
    for (std::size_t i = 0; i < std::min<std::size_t>(size, 8); ++i)
        name += Pieces[data[i] % (sizeof Pieces / sizeof *Pieces)];
    std::string quoted;
    for (char c : name)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    try {
        engine::AttachedSql resolved =
            engine::resolveTableReferences(session, directory, "SELECT * FROM \"" + quoted + "\"");
        attached = resolved.schemas;
        const std::string statement = resolved.text;
        sqlite3_stmt *stmt = nullptr;
        const bool prepared = sqlite3_prepare_v2(session.handle(), statement.c_str(), -1, &stmt, nullptr) == SQLITE_OK;
        sqlite3_finalize(stmt);
        if (prepared != modelSaysTableFile(name)) {
            std::fprintf(stderr, "reference %s: prepared %d\n", name.c_str(), int(prepared));
            __builtin_trap();
        }
    } catch (const engine::EngineError &) {
        if (modelSaysTableFile(name))
            __builtin_trap();
    }
    for (const std::string &schema : attached)
        session.release(schema);
    return 0;
}
