// TableReferences: which names stand where a table stands, and their files.
#include "TableReferences.h"

#include "EngineError.h"
#include "DatabaseMap.h"
#include "Paths.h"
#include "Session.h"
#include "SqlText.h"
#include "TableFile.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace engine {

namespace {

bool namesTableFile(const std::string &name, bool quoted)
{
    const std::string folded = foldCase(name);
    return (folded.size() > 3 && folded.compare(folded.size() - 3, 3, ".db") == 0)
           || (quoted && name.find_first_of("/\\") != std::string::npos);
}

bool isAbsolute(const std::string &name)
{
    return hasDriveLetter(name) || (!name.empty() && (name[0] == '/' || name[0] == '\\'));
}

// The native path that name refers to from directory, whether or not a file is there.
fs::path nativePath(const std::string &directory, const std::string &name)
{
    fs::path path;
    if (hasDriveLetter(name)) {
        path = resolvePath(name);
    } else if (isAbsolute(name)) {
        std::string native = name;
        for (char &c : native)
            c = c == '\\' ? '/' : c;
        path = fs::path(native).lexically_normal();
    } else {
        const std::string base = resolvePath(directory);
        std::error_code error;
        if (!fs::is_directory(base, error))
            throw EngineError(FileMissingCode, Problem::DirectoryMissing, {directory});
        std::string relative = name;
        for (char &c : relative)
            c = c == '\\' ? '/' : c;
        path = (fs::path(base) / relative).lexically_normal();
        // Below the directory, components resolve without regard to case, as below a drive root.
        fs::path resolved = fs::path(base);
        for (const fs::path &part : fs::path(relative).lexically_normal())
            resolved /= resolveFileName(resolved.string(), part.string());
        path = resolved.lexically_normal();
    }
    return path.parent_path() / resolveFileName(path.parent_path().string(), path.filename().string());
}

bool isPunct(const SqlToken &token, const char *text)
{
    return token.kind == SqlToken::Kind::Punct && token.text == text;
}

std::string word(const SqlToken &token)
{
    return token.kind == SqlToken::Kind::Word ? foldCase(token.text) : std::string();
}

bool isName(const SqlToken &token)
{
    return token.kind == SqlToken::Kind::Word || token.kind == SqlToken::Kind::QuotedName;
}

std::string nameOf(const SqlToken &token)
{
    return token.kind == SqlToken::Kind::Word ? token.text : unquoteName(token.text);
}

// The names of the statement's common table expressions: NAME [(columns)] AS [[NOT] MATERIALIZED] (
std::set<std::string> cteNames(const std::vector<SqlToken> &tokens, const std::vector<std::size_t> &significant)
{
    std::set<std::string> names;
    for (std::size_t s = 0; s + 2 < significant.size(); ++s) {
        const SqlToken &name = tokens[significant[s]];
        if (!isName(name))
            continue;
        std::size_t at = s + 1;
        if (isPunct(tokens[significant[at]], "(")) {
            int depth = 0;
            for (; at < significant.size(); ++at) {
                const SqlToken &token = tokens[significant[at]];
                depth += isPunct(token, "(") ? 1 : isPunct(token, ")") ? -1 : 0;
                if (depth == 0)
                    break;
            }
            ++at;
        }
        if (at >= significant.size() || word(tokens[significant[at]]) != "as")
            continue;
        ++at;
        while (at < significant.size()
               && (word(tokens[significant[at]]) == "not" || word(tokens[significant[at]]) == "materialized"))
            ++at;
        if (at < significant.size() && isPunct(tokens[significant[at]], "("))
            names.insert(foldCase(nameOf(name)));
    }
    return names;
}

// Makes an empty table file for CREATE TABLE: SQLite reads a file of no bytes as an empty database.
void makeEmptyFile(const fs::path &path)
{
    std::FILE *file = std::fopen(path.string().c_str(), "wbx");
    if (!file)
        throw EngineError(SQLITE_CANTOPEN, Problem::TableFileNotMade, {path.string()});
    std::fclose(file);
}

void rewrite(const std::vector<SqlToken> &tokens, const std::set<std::string> &ctes, ResolvedSql &resolved,
             const ReferenceResolver &resolve);

std::set<std::string> statementCtes(const std::vector<SqlToken> &tokens)
{
    std::vector<std::size_t> significant;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (!tokens[i].isBlank())
            significant.push_back(i);
    }
    return cteNames(tokens, significant);
}

// Throws where a reference names a table file in a directory that is a server database's.
void requireTableFileDirectory(const std::string &directory, const std::string &name)
{
    const std::string referenced = referenceDirectory(directory, name);
    if (!referenced.empty() && DatabaseMap::current().serverFor(referenced))
        throw EngineError(ServerCode, Problem::MixedDatabases, {name});
}

} // namespace

std::string ResolvedSql::asWritten(const std::string &sql) const
{
    std::string text = sql;
    for (const auto &spelling : spellings) {
        for (std::size_t at = text.find(spelling.first); at != std::string::npos;
             at = text.find(spelling.first, at + spelling.second.size()))
            text.replace(at, spelling.first.size(), spelling.second);
    }
    return text;
}

std::string ResolvedSql::messageAsWritten(const std::string &message) const
{
    std::string text = message;
    for (const auto &spelling : spellings) {
        // "tN"."name" as rewritten; the schema's own name holds no quote.
        const std::string &quoted = spelling.first;
        const std::size_t dot = quoted.find("\".\"");
        if (quoted.empty() || quoted[0] != '"' || dot == std::string::npos)
            continue;
        const std::string plain = unquoteName(quoted.substr(0, dot + 1)) + "." + unquoteName(quoted.substr(dot + 2));
        const std::string &written = spelling.second;
        const bool writtenQuoted = written.size() > 1 && written.front() == '"' && written.back() == '"';
        for (std::size_t at = text.find(plain); at != std::string::npos; at = text.find(plain, at + written.size())) {
            std::size_t length = plain.size();
            // The server quotes the name itself ("relation \"s.a\" ..."): a name written in quotes
            // takes the place of the server's, not a place inside them.
            if (writtenQuoted && at > 0 && text[at - 1] == '"' && at + length < text.size() && text[at + length] == '"') {
                --at;
                length += 2;
            }
            text.replace(at, length, written);
        }
    }
    return text;
}

ResolvedSql resolveTableReferences(Session &session, const std::string &directory, const std::string &sql)
{
    const std::vector<SqlToken> tokens = tokenize(sql);
    ResolvedSql resolved;
    auto reference = [&](const std::string &name, bool createTarget) -> ResolvedReference {
        requireTableFileDirectory(directory, name);
        const fs::path path = nativePath(directory, name);
        const FileAtWork named(path.string());
        std::error_code error;
        if (!fs::is_regular_file(path, error)) {
            if (!createTarget)
                return {};
            if (!fs::is_directory(path.parent_path(), error))
                throw EngineError(FileMissingCode, Problem::DirectoryMissing, {path.parent_path().string()});
            makeEmptyFile(path);
            resolved.createdFiles.push_back(path.string());
            const std::string schema = session.attach(path.string());
            resolved.schemas.push_back(schema);
            resolved.files[schema] = path.string();
            return {quoteIdentifier(schema) + "." + quoteIdentifier(path.stem().string()), {}};
        }
        const std::string schema = session.attach(path.string());
        resolved.schemas.push_back(schema);
        resolved.files[schema] = path.string();
        std::string table;
        try {
            table = tableInFile(session, schema, path.filename().string());
        } catch (const EngineError &error) {
            // A file of no table yet (made empty by another tool) takes the new one under its name.
            if (!createTarget || error.problem() != Problem::NoTableInFile)
                throw;
            return {quoteIdentifier(schema) + "." + quoteIdentifier(path.stem().string()), {}};
        }
        // CREATE TABLE on a table file that holds its table names that table, whatever its name
        // (a copy made by another tool): SQLite refuses it as a table that exists, and IF NOT
        // EXISTS does nothing. A second table in the file would hide the first from then on.
        const bool differs = foldCase(table) != foldCase(path.stem().string());
        return {quoteIdentifier(schema) + "." + quoteIdentifier(table), differs ? path.stem().string() : std::string()};
    };
    try {
        rewrite(tokens, statementCtes(tokens), resolved, reference);
    } catch (...) {
        for (const std::string &schema : resolved.schemas)
            session.release(schema);
        for (const std::string &file : resolved.createdFiles) {
            std::error_code error;
            fs::remove(file, error);
        }
        throw;
    }
    return resolved;
}

ResolvedSql rewriteTableReferences(const std::string &sql, SqlDialect dialect, const ReferenceResolver &resolve)
{
    const std::vector<SqlToken> tokens = tokenize(sql, dialect);
    ResolvedSql resolved;
    rewrite(tokens, statementCtes(tokens), resolved, resolve);
    return resolved;
}

namespace {

void rewrite(const std::vector<SqlToken> &tokens, const std::set<std::string> &ctes, ResolvedSql &resolved,
             const ReferenceResolver &resolve)
{
    // A table whose name is not its file's (a copy, kopie.db holding t) is also known in the
    // statement by its file's name, as the user sees it, unless the user gave it an alias.
    auto aliasFor = [&](const std::string &reference, std::size_t next) -> std::string {
        static const std::set<std::string> clauseWords = {
            "where", "join", "inner", "left", "right", "full", "cross", "natural", "outer", "on", "using",
            "group", "order", "limit", "having", "window", "union", "except", "intersect", "indexed", "not",
            "returning", "set", "values", "default", "select", "from"};
        while (next < tokens.size() && tokens[next].isBlank())
            ++next;
        if (next < tokens.size()
            && (tokens[next].kind == SqlToken::Kind::QuotedName
                || (tokens[next].kind == SqlToken::Kind::Word && !clauseWords.count(word(tokens[next])))))
            return {};
        return " AS " + quoteIdentifier(reference);
    };

    std::vector<bool> fromList(1, false); // per parenthesis depth: inside a FROM's comma list
    bool expectTable = false;
    bool aliasable = false; // the table position takes an alias (FROM, JOIN, a FROM's list)
    bool createTarget = false;
    std::string previous; // the last significant word
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const SqlToken &token = tokens[i];
        if (token.isBlank()) {
            resolved.text += token.text;
            continue;
        }
        const std::string w = word(token);
        if (expectTable && createTarget && (w == "if" || w == "not" || w == "exists")) {
            resolved.text += token.text;
            continue;
        }
        if (expectTable && !isPunct(token, "(")) {
            expectTable = false;
            const bool qualified = i + 1 < tokens.size() && isPunct(tokens[i + 1], ".");
            std::string name;
            std::size_t consumed = 0;
            if ((token.kind == SqlToken::Kind::QuotedName || token.kind == SqlToken::Kind::String) && !qualified) {
                name = unquoteName(token.text);
                if (!namesTableFile(name, true))
                    name.clear();
            } else if (token.kind == SqlToken::Kind::Word && qualified && i + 2 < tokens.size()
                       && word(tokens[i + 2]) == "db" && !(i + 3 < tokens.size() && isPunct(tokens[i + 3], "."))) {
                name = token.text + "." + tokens[i + 2].text;
                consumed = 2;
            }
            if (!name.empty() && !ctes.count(foldCase(name))) {
                const ResolvedReference replacement = resolve(name, createTarget);
                if (!replacement.text.empty()) {
                    resolved.spellings.emplace_back(replacement.text, token.text
                                                                          + (consumed ? "." + tokens[i + 2].text : ""));
                    resolved.text += replacement.text;
                    if (aliasable && !replacement.knownAs.empty())
                        resolved.text += aliasFor(replacement.knownAs, i + consumed + 1);
                    i += consumed;
                    previous.clear();
                    continue;
                }
            }
        }
        resolved.text += token.text;

        if (isPunct(token, "(")) {
            fromList.push_back(false);
        } else if (isPunct(token, ")")) {
            if (fromList.size() > 1)
                fromList.pop_back();
        } else if (isPunct(token, ",")) {
            expectTable = fromList.back();
            aliasable = true;
        } else if (w == "from" || w == "join") {
            fromList.back() = true;
            expectTable = true;
            aliasable = true;
            createTarget = false;
        } else if (w == "into" || w == "update" || w == "table") {
            expectTable = true;
            aliasable = false;
            createTarget = w == "table" && previous == "create";
        } else if (w == "where" || w == "group" || w == "having" || w == "order" || w == "limit" || w == "window"
                   || w == "union" || w == "except" || w == "intersect" || w == "on" || w == "using" || w == "select"
                   || w == "values" || w == "returning" || w == "set") {
            fromList.back() = false;
        }
        previous = w;
    }
}

} // namespace

} // namespace engine
