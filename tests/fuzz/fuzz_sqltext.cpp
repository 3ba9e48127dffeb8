// libFuzzer target: SQL text and its table-file references. Oracles beyond "no crash": the tokens
// give back the text exactly; the complete-statement decision agrees with SQLite's; resolution
// leaves every string literal and comment byte for byte as it was; and the rewritten statement
// can be handed to SQLite whatever it holds.
#include "EngineError.h"
#include "QueryResult.h"
#include "Session.h"
#include "SqlText.h"

#include <sqlite3.h>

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
        if (token.kind == engine::SqlToken::Kind::String || token.kind == engine::SqlToken::Kind::Comment)
            kept.push_back(token.text);
    }
    return kept;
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

    std::string joined;
    for (const engine::SqlToken &token : engine::tokenize(sql))
        joined += token.text;
    if (joined != sql)
        __builtin_trap();

    if (engine::isCompleteStatement(sql) != (sqlite3_complete(sql.c_str()) != 0))
        __builtin_trap();

    engine::Session &session = engine::Session::instance();
    std::vector<std::string> attached;
    try {
        const std::string rewritten = engine::QueryResult::resolveTableFiles(session, directory, sql, attached);
        if (untouchable(rewritten) != untouchable(sql))
            __builtin_trap();
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(session.handle(), rewritten.c_str(), int(rewritten.size()), &stmt, nullptr);
        sqlite3_finalize(stmt);
    } catch (const engine::EngineError &) {
    }
    for (const std::string &schema : attached)
        session.release(schema);
    return 0;
}
