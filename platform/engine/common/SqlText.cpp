// The SQL tokenizer, following the character classes of SQLite's own.
#include "common/SqlText.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace engine {

namespace {

// Splits SQL text into tokens and builds or reads the names and lists that statements are made of.
// tokenize looks at one character and the one after it, picks a token kind, and has a scanner
// below find the index just past that token. Scanners for quoted text report npos where the
// closing quote is absent, and tokenize turns that into an Unterminated token reaching to the end
// of the text. parameterNames and isBlankSql work on the resulting tokens instead of the raw text,
// so a colon or semicolon inside a string or comment does not mislead them. No state is kept
// between calls.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isNameStart(char c)
{
    // Bytes from 0x80 up count as letters, which keeps a UTF-8 name in one word. The cast matters
    // where char is signed, since such bytes would then compare as negative.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool isNameChar(char c)
{
    return isNameStart(c) || isDigit(c) || c == '$';
}

// The end of a quoted run starting at begin (the opening quote), where a doubled closing quote
// stands for one; npos when it never closes.
std::size_t quotedEnd(const std::string &sql, std::size_t begin, char close, bool doubling)
{
    for (std::size_t i = begin + 1; i < sql.size(); ++i) {
        if (sql[i] != close)
            continue;
        // For 'a''b' the quote at 2 is followed by another at 3, so both are skipped; the quote at
        // 5 stands alone and the result is 6.
        if (doubling && i + 1 < sql.size() && sql[i + 1] == close) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return std::string::npos;
}

// The end of the run of characters from begin on that pass the test.
template <class Test>
std::size_t runEnd(const std::string &sql, std::size_t begin, Test test)
{
    // Where the first character already fails, begin itself comes back, so a bare ? still ends
    // right after its mark.
    std::size_t end = begin;
    while (end < sql.size() && test(sql[end]))
        ++end;
    return end;
}

// The end of a number starting at begin: hexadecimal after 0x, else digits, points and
// underscores with an optional exponent.
std::size_t numberEnd(const std::string &sql, std::size_t begin)
{
    const std::size_t n = sql.size();
    if (sql[begin] == '0' && begin + 1 < n && (sql[begin + 1] == 'x' || sql[begin + 1] == 'X'))
        return runEnd(sql, begin + 2, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    std::size_t end = runEnd(sql, begin, [](char c) { return isDigit(c) || c == '.' || c == '_'; });
    if (end < n && (sql[end] == 'e' || sql[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < n && (sql[exponent] == '+' || sql[exponent] == '-'))
            ++exponent;
        // The exponent belongs to the number only if a digit follows: 1e-5 is one number, while
        // 12em gives the number 12 and then the word em.
        if (exponent < n && isDigit(sql[exponent]))
            end = runEnd(sql, exponent, isDigit);
    }
    return end;
}

// The end of a dollar-quoted string ($tag$...$tag$) starting at begin; 0 where begin starts no
// tag, npos where the string never closes.
std::size_t dollarQuotedEnd(const std::string &sql, std::size_t begin)
{
    std::size_t tagEnd = begin + 1;
    // A tag may be empty, as in $$...$$, but cannot start with a digit. A $ is not part of the
    // run, because it ends the tag.
    if (tagEnd < sql.size() && isNameStart(sql[tagEnd]))
        tagEnd = runEnd(sql, tagEnd, [](char c) { return isNameStart(c) || isDigit(c); });
    if (tagEnd >= sql.size() || sql[tagEnd] != '$')
        return 0;
    const std::string tag = sql.substr(begin, tagEnd + 1 - begin);
    // The search starts after the opening tag, so that the tag cannot match itself. In $$a$$ the
    // closing tag is found at 3 and the end is 5.
    const std::size_t close = sql.find(tag, tagEnd + 1);
    return close == std::string::npos ? std::string::npos : close + tag.size();
}

// The end of a block comment starting at begin, where (as on a PostgreSQL server) comments nest:
// "/* a /* b */ c */" is one comment.
std::size_t nestedCommentEnd(const std::string &sql, std::size_t begin)
{
    int depth = 0;
    for (std::size_t i = begin; i + 1 < sql.size(); ++i) {
        if (sql[i] == '/' && sql[i + 1] == '*') {
            ++depth;
            ++i;
        } else if (sql[i] == '*' && sql[i + 1] == '/') {
            ++i;
            if (--depth == 0)
                return i + 1;
        }
    }
    // An unclosed comment runs to the end of the text and stays a Comment, unlike an unclosed
    // string.
    return sql.size();
}

// The end of an E'...' string, where a backslash escapes the character after it.
std::size_t escapeStringEnd(const std::string &sql, std::size_t quote)
{
    // quote is the index of the quote, not of the E before it. In E'a\'b' the backslash makes the
    // loop pass over the inner quote, and the last one closes the string.
    for (std::size_t i = quote + 1; i < sql.size(); ++i) {
        if (sql[i] == '\\')
            ++i;
        else if (sql[i] == '\'' && i + 1 < sql.size() && sql[i + 1] == '\'')
            ++i;
        else if (sql[i] == '\'')
            return i + 1;
    }
    return std::string::npos;
}

} // namespace

std::vector<SqlToken> tokenize(const std::string &sql, SqlDialect dialect)
{
    const bool server = dialect == SqlDialect::Server;
    std::vector<SqlToken> tokens;
    std::size_t i = 0;
    const std::size_t n = sql.size();
    // Cuts the token from i to end and moves i there, so each token starts where the last one
    // stopped and nothing is lost between them. Every end passed in must lie beyond i, or the main
    // loop would not advance. The clamp turns an npos into the end of the text.
    auto push = [&](SqlToken::Kind kind, std::size_t end) {
        end = std::min(end, n);
        tokens.push_back({kind, sql.substr(i, end - i)});
        i = end;
    };
    // start is the opening quote, which may lie after i: a blob passes i + 1, and its token still
    // includes the leading x.
    auto quoted = [&](SqlToken::Kind kind, std::size_t start, char close, bool doubling) {
        const std::size_t end = quotedEnd(sql, start, close, doubling);
        push(end == std::string::npos ? SqlToken::Kind::Unterminated : kind, end == std::string::npos ? n : end);
    };
    auto until = [&](const char *closing, std::size_t from) {
        const std::size_t end = sql.find(closing, from);
        return end == std::string::npos ? n : end + (closing[0] == '\n' ? 0 : std::strlen(closing));
    };

    while (i < n) {
        const char c = sql[i];
        const char next = i + 1 < n ? sql[i + 1] : '\0';
        // The order of these tests matters. The E'...' and x'...' forms must be tried before plain
        // words, or their prefix would be split off as a word, and :: before the : parameters, or
        // a::text would yield a parameter named text. What no test claims becomes a single Punct
        // character, as [, ` and ? do in the server dialect.
        if (isSpace(c))
            push(SqlToken::Kind::Space, runEnd(sql, i, isSpace));
        else if (c == '-' && next == '-')
            push(SqlToken::Kind::Comment, until("\n", i));
        else if (c == '/' && next == '*')
            push(SqlToken::Kind::Comment, server ? nestedCommentEnd(sql, i) : until("*/", i + 2));
        else if (c == '\'')
            quoted(SqlToken::Kind::String, i, '\'', true);
        else if (server && (c == 'e' || c == 'E') && next == '\'') {
            const std::size_t end = escapeStringEnd(sql, i + 1);
            push(end == std::string::npos ? SqlToken::Kind::Unterminated : SqlToken::Kind::String, end);
        } else if (server && c == '$' && !isDigit(next) && dollarQuotedEnd(sql, i) != 0) {
            // npos also differs from 0, so an opened but unclosed dollar string arrives here too
            // and becomes Unterminated.
            const std::size_t end = dollarQuotedEnd(sql, i);
            push(end == std::string::npos ? SqlToken::Kind::Unterminated : SqlToken::Kind::String, end);
        } else if (c == '"' || (!server && c == '`'))
            quoted(SqlToken::Kind::QuotedName, i, c, true);
        else if (!server && c == '[')
            quoted(SqlToken::Kind::QuotedName, i, ']', false);
        else if (c == ':' && next == ':')
            push(SqlToken::Kind::Punct, i + 2); // a cast, never a parameter
        else if ((c == 'x' || c == 'X') && next == '\'')
            quoted(SqlToken::Kind::Blob, i + 1, '\'', false);
        else if (isDigit(c) || (c == '.' && isDigit(next)))
            push(SqlToken::Kind::Number, numberEnd(sql, i));
        else if (c == '?' && !server)
            push(SqlToken::Kind::Parameter, runEnd(sql, i + 1, isDigit));
        else if (server && c == '$' && isDigit(next))
            push(SqlToken::Kind::Parameter, runEnd(sql, i + 1, isDigit));
        else if (server && c == ':' && isNameStart(next))
            push(SqlToken::Kind::Parameter, runEnd(sql, i + 1, [](char ch) { return isNameStart(ch) || isDigit(ch); }));
        else if (!server && (c == ':' || c == '@' || c == '$') && isNameChar(next))
            push(SqlToken::Kind::Parameter, runEnd(sql, i + 1, isNameChar));
        else if (isNameStart(c))
            push(SqlToken::Kind::Word, runEnd(sql, i, isNameChar));
        else
            push(SqlToken::Kind::Punct, i + 1);
    }
    return tokens;
}

std::string unquoteName(const std::string &token)
{
    // Too short to hold two quotes, so it is returned unchanged. Longer tokens lose their first
    // and last characters without a check, so callers must pass a quoted token, not a plain word.
    if (token.size() < 2)
        return token;
    const char open = token.front();
    const char close = open == '[' ? ']' : open;
    std::string name;
    for (std::size_t i = 1; i + 1 < token.size(); ++i) {
        name += token[i];
        // Skips the second of two quotes: "a""b" gives a"b. Brackets have no doubling, matching
        // how tokenize reads them.
        if (open != '[' && token[i] == close && token[i + 1] == close)
            ++i;
    }
    return name;
}

std::vector<std::string> parameterNames(const std::string &sql, SqlDialect dialect)
{
    std::vector<std::string> names;
    for (const SqlToken &token : tokenize(sql, dialect)) {
        // Markers starting with ?, @ or $ are passed over here, although tokenize calls them
        // parameters too.
        if (token.kind != SqlToken::Kind::Parameter || token.text[0] != ':')
            continue;
        const std::string name = token.text.substr(1);
        // Names are compared with case, so :id and :ID count as two; ":b, :a, :b" gives b, then a.
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

bool isBlankSql(const std::string &sql)
{
    const std::vector<SqlToken> tokens = tokenize(sql);
    // Lone semicolons count as blank as well, and empty text is blank because all_of holds for an
    // empty range. The text is read in the default SQLite dialect.
    return std::all_of(tokens.begin(), tokens.end(), [](const SqlToken &token) {
        return token.isBlank() || (token.kind == SqlToken::Kind::Punct && token.text == ";");
    });
}

std::string joined(const std::vector<std::string> &parts, const std::string &separator)
{
    std::string text;
    // The separator goes before each part but the first, so an empty list gives an empty string
    // and a single part stands alone.
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i ? separator : "") + parts[i];
    return text;
}

std::string quoteIdentifier(const std::string &name)
{
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        // Doubling keeps a quote in the name from ending the identifier early: a"b becomes "a""b",
        // which unquoteName turns back into a"b.
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

} // namespace engine
