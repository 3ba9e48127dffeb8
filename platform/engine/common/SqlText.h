// SQL text as SQLite (or a PostgreSQL server) reads it: a tokenizer that knows strings, quoted names ("...", [...],
// `...`), blob literals, comments and parameter markers. The tokens concatenate back to the input
// exactly, so a statement can be rewritten token by token without touching anything else.
#pragma once

#include <string>
#include <vector>

namespace engine {

struct SqlToken
{
    enum class Kind {
        Space,
        Comment,
        String,     // '...'
        Blob,       // x'...'
        QuotedName, // "...", [...], `...`
        Word,       // a keyword or a plain name
        Number,
        Parameter,  // ?, ?NNN, :name, @name, $name
        Punct,
        Unterminated, // a string, name or blob literal without its closing quote
    };

    Kind kind;
    std::string text;

    bool isBlank() const { return kind == Kind::Space || kind == Kind::Comment; }
};

// SQLite's reading, or a PostgreSQL server's: there $1 is a parameter, $tag$...$tag$ and E'...'
// (with backslash escapes) are strings, and [, ` and ? are operators.
enum class SqlDialect { Sqlite, Server };

std::vector<SqlToken> tokenize(const std::string &sql, SqlDialect dialect = SqlDialect::Sqlite);
// Quotes an identifier for SQL text: "name" with every " doubled.
std::string quoteIdentifier(const std::string &name);
// The name inside a quoted name token, with its doubled quotes made single.
std::string unquoteName(const std::string &token);
// parts with separator between each two, as statements are built: "a, b, c".
std::string joined(const std::vector<std::string> &parts, const std::string &separator);
// The names of the ":name" markers outside strings, names and comments, each once, in order.
std::vector<std::string> parameterNames(const std::string &sql, SqlDialect dialect = SqlDialect::Sqlite);
// True where the text holds nothing but blanks and comments.
bool isBlankSql(const std::string &sql);

} // namespace engine
