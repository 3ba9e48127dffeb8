// TableReferences: which names stand where a table stands, rewritten as a resolver says.
#include "common/TableReferences.h"

#include "common/Paths.h"
#include "common/SqlText.h"

#include <optional>
#include <set>

namespace engine {

namespace {

bool namesTableFile(const std::string &name, bool quoted)
{
    const std::string folded = foldCase(name);
    return (folded.size() > 3 && folded.compare(folded.size() - 3, 3, ".db") == 0)
           || (quoted && name.find_first_of("/\\") != std::string::npos);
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

// A table file named where a table stands, at tokens[at]: "c:\\a\\firma.db", firma.db, and either
// followed by a dot and one of its tables. consumed: the tokens after at that belong to it.
struct TableFileName
{
    std::string file; // "" where tokens[at] names no table file
    std::string table;
    std::size_t consumed = 0;
};

TableFileName tableFileAt(const std::vector<SqlToken> &tokens, std::size_t at)
{
    // The dots and names of a qualified name may stand apart ("firma.db . kunden"), as in any SQL.
    auto next = [&](std::size_t i) {
        do
            ++i;
        while (i < tokens.size() && tokens[i].isBlank());
        return i;
    };
    auto dotAt = [&](std::size_t i) { return i < tokens.size() && isPunct(tokens[i], "."); };
    const SqlToken &token = tokens[at];
    TableFileName named;
    std::size_t last = at; // the file's last token
    if (token.kind == SqlToken::Kind::QuotedName || token.kind == SqlToken::Kind::String) {
        named.file = unquoteName(token.text);
        if (!namesTableFile(named.file, true))
            return {};
    } else if (token.kind == SqlToken::Kind::Word && dotAt(next(at)) && next(next(at)) < tokens.size()
               && word(tokens[next(next(at))]) == "db") {
        last = next(next(at));
        named.file = token.text + "." + tokens[last].text;
    } else {
        return {};
    }
    // The table of a file of several: a dot and a name, and nothing more dotted after it.
    if (dotAt(next(last))) {
        const std::size_t table = next(next(last));
        if (table >= tokens.size() || !isName(tokens[table]) || dotAt(next(table)))
            return {};
        named.table = nameOf(tokens[table]);
        last = table;
    }
    named.consumed = last - at;
    return named;
}

void rewrite(const std::vector<SqlToken> &tokens, SqlDialect dialect, const std::set<std::string> &ctes,
             ResolvedSql &resolved, const ReferenceResolver &resolve);

std::set<std::string> statementCtes(const std::vector<SqlToken> &tokens)
{
    std::vector<std::size_t> significant;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (!tokens[i].isBlank())
            significant.push_back(i);
    }
    return cteNames(tokens, significant);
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

ResolvedSql rewriteTableReferences(const std::string &sql, SqlDialect dialect, const ReferenceResolver &resolve)
{
    const std::vector<SqlToken> tokens = tokenize(sql, dialect);
    ResolvedSql resolved;
    rewrite(tokens, dialect, statementCtes(tokens), resolved, resolve);
    return resolved;
}

namespace {

void rewrite(const std::vector<SqlToken> &tokens, SqlDialect dialect, const std::set<std::string> &ctes,
             ResolvedSql &resolved, const ReferenceResolver &resolve)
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
    // CREATE [UNIQUE] INDEX and DROP INDEX: the index's name comes next (after IF [NOT] EXISTS);
    // where it is a new one's, written without a schema, where it stands in the text: SQLite wants
    // an index on an attached file's table named with the file's schema, and the table without.
    enum class Index { None, CreateName, DropName, Created } index = Index::None;
    std::optional<std::size_t> newIndexAt;
    bool indexTable = false; // the table after a CREATE INDEX's ON
    std::string previous; // the last significant word
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const SqlToken &token = tokens[i];
        if (token.isBlank()) {
            resolved.text += token.text;
            continue;
        }
        const std::string w = word(token);
        if ((expectTable && createTarget) || index == Index::CreateName || index == Index::DropName) {
            if (w == "if" || w == "not" || w == "exists") {
                resolved.text += token.text;
                continue;
            }
        }
        if (index == Index::CreateName) {
            index = Index::Created;
            std::size_t after = i + 1;
            while (after < tokens.size() && tokens[after].isBlank())
                ++after;
            if (isName(token) && !(after < tokens.size() && isPunct(tokens[after], ".")))
                newIndexAt = resolved.text.size();
        }
        if (index == Index::DropName) {
            index = Index::None;
            const TableFileName named = tableFileAt(tokens, i);
            if (!named.file.empty() && !named.table.empty()) {
                TableReference reference{named.file, named.table, false};
                reference.index = true;
                const ResolvedReference replacement = resolve(reference);
                if (!replacement.text.empty()) {
                    resolved.text += replacement.text;
                    i += named.consumed;
                    previous.clear();
                    continue;
                }
            }
        }
        if (expectTable && !isPunct(token, "(")) {
            expectTable = false;
            const TableFileName named = tableFileAt(tokens, i);
            if (!named.file.empty() && !ctes.count(foldCase(named.file))) {
                const ResolvedReference replacement = resolve({named.file, named.table, createTarget});
                if (!replacement.text.empty()) {
                    std::string written;
                    for (std::size_t t = i; t <= i + named.consumed; ++t)
                        written += tokens[t].text;
                    resolved.spellings.emplace_back(replacement.text, written);
                    // "schema"."table": the schema goes to the new index's name.
                    const std::size_t dot = replacement.text.find("\".\"");
                    if (indexTable && dialect == SqlDialect::Sqlite && newIndexAt && dot != std::string::npos) {
                        resolved.text.insert(*newIndexAt, replacement.text.substr(0, dot + 1) + ".");
                        resolved.text += replacement.text.substr(dot + 2);
                    } else {
                        resolved.text += replacement.text;
                    }
                    indexTable = false;
                    if (aliasable && !replacement.knownAs.empty())
                        resolved.text += aliasFor(replacement.knownAs, i + named.consumed + 1);
                    i += named.consumed;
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
        } else if (w == "index" && (previous == "create" || previous == "unique")) {
            index = Index::CreateName;
        } else if (w == "index" && previous == "drop") {
            index = Index::DropName;
        } else if (w == "on" && index == Index::Created) {
            index = Index::None;
            fromList.back() = false;
            expectTable = true;
            aliasable = false;
            createTarget = false;
            indexTable = true;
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
