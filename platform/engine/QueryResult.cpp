// QueryResult: resolution of table-file references, the statement, and lazy fetching.
#include "QueryResult.h"

#include "EngineError.h"
#include "Paths.h"
#include "Session.h"
#include "SqlText.h"
#include "TableFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace engine {

namespace {

// Decides whether a quoted name is worth looking for on disk. "KUNDEN.DB" passes by its ending and
// "alt/kunden" by its slash, while a plain column name has neither; the bare ending ".db" is too
// short to count.
bool namesTableFile(const std::string &name)
{
    const std::string folded = foldCase(name);
    return (folded.size() > 3 && folded.compare(folded.size() - 3, 3, ".db") == 0)
           || name.find_first_of("/\\") != std::string::npos;
}

bool isAbsolute(const std::string &name)
{
    return hasDriveLetter(name) || (!name.empty() && (name[0] == '/' || name[0] == '\\'));
}

// The native path of the table file that name refers to from directory, or "" where there is none.
std::string locate(const std::string &directory, const std::string &name)
{
    // A name with a drive letter or a leading slash ignores directory; any other is joined to it.
    // From "/daten", the name "../alt/k.db" becomes "/alt/k.db".
    fs::path path;
    if (hasDriveLetter(name)) {
        path = resolvePath(name);
    } else if (isAbsolute(name)) {
        path = fs::path(name).lexically_normal();
    } else if (hasDriveLetter(directory)) {
        path = resolvePath(directory + "\\" + name);
    } else {
        path = (fs::absolute(directory) / name).lexically_normal();
    }
    path = path.parent_path() / resolveFileName(path.parent_path().string(), path.filename().string());
    std::error_code error;
    // The error code form answers false instead of throwing, so a path that cannot be examined
    // counts as no table file.
    return fs::is_regular_file(path, error) ? path.string() : std::string();
}

// The bounds check lets callers ask about positions past the last token, as the lookahead in
// resolveTableFiles does near the end of a statement.
bool isDot(const std::vector<SqlToken> &tokens, std::size_t index)
{
    return index < tokens.size() && tokens[index].kind == SqlToken::Kind::Punct && tokens[index].text == ".";
}

} // namespace

// Copies the statement token by token and replaces only names that lead to an existing file. The
// texts are joined without separators, so tokenize must return blanks and comments as tokens too.
std::string QueryResult::resolveTableFiles(Session &session, const std::string &directory, const std::string &sql,
                                           std::vector<std::string> &attached)
{
    const std::vector<SqlToken> tokens = tokenize(sql);
    auto reference = [&](const std::string &name) -> std::string {
        const std::string path = locate(directory, name);
        if (path.empty())
            return {};
        const std::string schema = session.attach(path);
        // Noted right after attach and before tableInFile, which may throw: the list belongs to
        // the result, whose destructor then still releases the schema. A file named twice is noted
        // twice, one release for each attach.
        attached.push_back(schema);
        return quoteIdentifier(schema) + "."
               + quoteIdentifier(tableInFile(session, schema, fs::path(path).filename().string()));
    };

    std::string rewritten;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const SqlToken &token = tokens[i];
        // A name beside a dot is part of a longer name such as table.column and stays as written.
        const bool qualified = (i > 0 && isDot(tokens, i - 1));
        if (token.kind == SqlToken::Kind::QuotedName && !qualified && !isDot(tokens, i + 1)
            && namesTableFile(unquoteName(token.text))) {
            // A quoted name can look like a file and be something else, such as a column
            // "Soll/Ist"; without a file it goes to SQLite unchanged.
            const std::string replacement = reference(unquoteName(token.text));
            rewritten += replacement.empty() ? token.text : replacement;
            continue;
        }
        // An unquoted NAME.db reads as three tokens: a name, a dot and "db".
        if (token.kind == SqlToken::Kind::Word && !qualified && isDot(tokens, i + 1) && i + 2 < tokens.size()
            && tokens[i + 2].kind == SqlToken::Kind::Word && foldCase(tokens[i + 2].text) == "db"
            && !isDot(tokens, i + 3)) {
            const std::string replacement = reference(token.text + "." + tokens[i + 2].text);
            if (!replacement.empty()) {
                rewritten += replacement;
                // Skips the dot and "db", already covered by the replacement: a name at token 4
                // moves i to 6, and the loop goes on at 7. Without a file only the name is copied,
                // so a column t.db survives.
                i += 2;
                continue;
            }
        }
        rewritten += token.text;
    }
    return rewritten;
}

// Attaches the files, prepares the statement, binds, and then either runs it to its end or
// describes its columns. The result object exists from the start, so an exception at a later step
// still releases what was attached.
std::unique_ptr<QueryResult> QueryResult::run(const std::string &directory, const std::string &sql,
                                              const std::map<std::string, Value> &parameters)
{
    Session &session = Session::instance();
    std::unique_ptr<QueryResult> result(new QueryResult);
    const std::string rewritten = resolveTableFiles(session, directory, sql, result->m_attached);
    std::string rest;
    result->m_statement = Statement(session.handle(), rewritten, rest);
    // SQLite reports no error for blank text or a lone comment; it just yields no statement, so
    // the null handle is the only sign.
    if (!result->m_statement.handle())
        throw EngineError(SQLITE_MISUSE, "Die SQL-Anweisung ist leer", sql);
    // SQLite compiles only the first statement of a text; without this check the others would be
    // dropped silently.
    if (!isBlankSql(rest))
        throw EngineError(SQLITE_MISUSE, "Es kann nur eine SQL-Anweisung auf einmal ausgeführt werden", sql);

    sqlite3_stmt *stmt = result->m_statement.handle();
    // Names that differ only in case fall together here, and the later one in the map's byte order
    // wins: "id" over "ID".
    std::map<std::string, Value> byName;
    for (const auto &parameter : parameters)
        byName[foldCase(parameter.first)] = parameter.second;
    // SQLite counts parameters from 1 and returns names with their colon, hence name + 1. A
    // parameter without a supplied value stays unbound, which SQLite reads as NULL.
    for (int i = 1; i <= sqlite3_bind_parameter_count(stmt); ++i) {
        const char *name = sqlite3_bind_parameter_name(stmt, i);
        if (!name || name[0] != ':')
            continue;
        const auto value = byName.find(foldCase(name + 1));
        if (value != byName.end())
            result->m_statement.bind(i, value->second);
    }

    // A statement without result columns, such as an UPDATE, is carried out completely here. The
    // null return means success without a result set, so callers must check for it.
    if (sqlite3_column_count(stmt) == 0) {
        while (result->m_statement.step()) {
        }
        return nullptr;
    }
    // Holds folded names, as the comparison ignores case. The suffix is tried on the original name
    // until one is free: id, id_1, id come out as id, id_1, id_2.
    std::set<std::string> taken;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        // SQLite gives no declared type for an expression such as count(*), so describeColumn then
        // gets an empty one.
        const char *type = sqlite3_column_decltype(stmt, i);
        std::string name = sqlite3_column_name(stmt, i);
        // Two result columns of one name (a join's "id") stay apart as name and name_1.
        for (int n = 1; taken.count(foldCase(name)); ++n)
            name = std::string(sqlite3_column_name(stmt, i)) + "_" + std::to_string(n);
        taken.insert(foldCase(name));
        FieldDef field = describeColumn(name, type ? type : "");
        field.readOnly = true;
        result->m_fields.push_back(field);
    }
    // No row has been read yet: errors that arise while stepping come from the first call that
    // fetches, not from run.
    return result;
}

QueryResult::~QueryResult()
{
    // The statement must go first, because SQLite does not detach a database that an open
    // statement still reads.
    m_statement = Statement();
    Session &session = Session::instance();
    for (const std::string &schema : m_attached)
        session.release(schema);
}

// Steps only for rows not yet stored: with three rows read, index 5 steps three more times, or
// until the end. Rows stay in memory, so going back needs no step.
bool QueryResult::fetchUpTo(std::size_t index)
{
    while (!m_done && m_offsets.size() <= index) {
        bool row = false;
        try {
            row = m_statement.step();
        } catch (...) {
            // Another step after an error would make SQLite restart the statement and append its
            // rows a second time. Marking the result done prevents that, and the rows already read
            // stay available.
            m_done = true;
            throw;
        }
        if (!row) {
            // Fully read: no read lock may outlive the result.
            m_done = true;
            m_statement.reset();
            break;
        }
        appendCurrentRow();
    }
    return index < m_offsets.size();
}

namespace {

template <class T>
void pack(std::string &to, const T &value)
{
    to.append(reinterpret_cast<const char *>(&value), sizeof value);
}

// The caller must ask for the type that pack wrote. Copying bytes is needed because a value
// follows a one-byte tag and may lie at an unaligned address.
template <class T>
T unpack(const char *&from)
{
    T value;
    std::memcpy(&value, from, sizeof value);
    from += sizeof value;
    return value;
}

} // namespace

// Stores a row as one run of bytes: per field a type tag, then a 4-byte length and the bytes for
// text and blobs, or 8 bytes for anything else. The integer 7, the text "Ulm" and a NULL take 9 +
// 8 + 9 = 26 bytes.
void QueryResult::appendCurrentRow()
{
    static constexpr std::size_t ChunkSize = 1 << 20;
    sqlite3_stmt *stmt = m_statement.handle();
    std::size_t size = 0;
    for (int i = 0; i < int(m_fields.size()); ++i) {
        const int type = sqlite3_column_type(stmt, i);
        size += 1 + (type == SQLITE_TEXT || type == SQLITE_BLOB ? 4 + std::size_t(sqlite3_column_bytes(stmt, i)) : 8);
    }
    // A chunk must not grow past its reserved capacity: reallocation would move its bytes and
    // leave the pointers in m_offsets dangling. So size has to match exactly what is written
    // below, and a row that does not fit starts a new chunk, one of its own size if it exceeds 1
    // MiB.
    if (m_chunks.empty() || m_chunks.back().capacity() - m_chunks.back().size() < size) {
        m_chunks.emplace_back();
        m_chunks.back().reserve(std::max(ChunkSize, size));
    }
    std::string &chunk = m_chunks.back();
    // Taken before anything is written, so it points at the row's first tag.
    m_offsets.push_back(chunk.data() + chunk.size());
    for (int i = 0; i < int(m_fields.size()); ++i) {
        const int type = sqlite3_column_type(stmt, i);
        chunk += char(type);
        switch (type) {
        case SQLITE_INTEGER:
            pack(chunk, sqlite3_column_int64(stmt, i));
            break;
        case SQLITE_FLOAT:
            pack(chunk, sqlite3_column_double(stmt, i));
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const void *bytes = type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_column_text(stmt, i))
                                                    : sqlite3_column_blob(stmt, i);
            const auto length = std::uint32_t(sqlite3_column_bytes(stmt, i));
            pack(chunk, length);
            // SQLite returns a null pointer for an empty blob; the empty literal keeps append from
            // getting it.
            chunk.append(static_cast<const char *>(bytes ? bytes : ""), length);
            break;
        }
        default:
            // NULL fills its 8 bytes too, which keeps the size computed above right and lets row()
            // skip it.
            pack(chunk, std::int64_t(0));
            break;
        }
    }
}

std::optional<Record> QueryResult::row(std::int64_t index)
{
    // A negative index is refused before the cast, which would turn it into a huge number and read
    // the whole result.
    if (index < 0 || !fetchUpTo(std::size_t(index)))
        return std::nullopt;
    Record record;
    // The key of a record is its zero-based position, on which next, prior, reread and countBefore
    // rely.
    record.key.push_back(Value::fromInteger(index));
    record.values.resize(m_fields.size());
    const char *at = m_offsets[std::size_t(index)];
    for (Value &value : record.values) {
        const char type = *at++;
        switch (type) {
        case SQLITE_INTEGER:
            value = Value::fromInteger(unpack<sqlite3_int64>(at));
            break;
        case SQLITE_FLOAT:
            value = Value::fromFloat(unpack<double>(at));
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const auto size = unpack<std::uint32_t>(at);
            value.type = type == SQLITE_TEXT ? Value::Type::Text : Value::Type::Blob;
            value.bytes.assign(at, size);
            at += size;
            break;
        }
        default:
            at += 8;
            break;
        }
    }
    return record;
}

std::optional<Record> QueryResult::first()
{
    return row(0);
}

std::optional<Record> QueryResult::last()
{
    // An index no result reaches makes fetchUpTo read to the end. For an empty result, row then
    // gets -1 and returns nullopt.
    fetchUpTo(SIZE_MAX - 1);
    return row(std::int64_t(m_offsets.size()) - 1);
}

std::optional<Record> QueryResult::next(const Record &from)
{
    return row(from.key[0].integer + 1);
}

std::optional<Record> QueryResult::prior(const Record &from)
{
    // From the first row this asks for -1, which row answers with nullopt.
    return row(from.key[0].integer - 1);
}

std::optional<Record> QueryResult::reread(const Record &record)
{
    // Comes from the stored bytes, not the database, so changes made since the row was fetched do
    // not show.
    return row(record.key[0].integer);
}

std::int64_t QueryResult::count()
{
    // Counting fetches all remaining rows into memory, so it can take long and can throw what a
    // step throws.
    fetchUpTo(SIZE_MAX - 1);
    return std::int64_t(m_offsets.size());
}

std::int64_t QueryResult::countBefore(const Record &record)
{
    // Needs no fetching: the record at position 7 has seven rows before it.
    return record.key[0].integer;
}

Record QueryResult::insert(const std::vector<Value> &, const std::vector<bool> &)
{
    // All three editing methods refuse whatever they are given, in keeping with the readOnly mark
    // that run sets on the fields.
    throw EngineError(SQLITE_READONLY, "Die Ergebnismenge einer Abfrage kann nicht geändert werden");
}

Record QueryResult::update(const Record &, const std::vector<Value> &)
{
    throw EngineError(SQLITE_READONLY, "Die Ergebnismenge einer Abfrage kann nicht geändert werden");
}

void QueryResult::remove(const Record &)
{
    throw EngineError(SQLITE_READONLY, "Die Ergebnismenge einer Abfrage kann nicht geändert werden");
}

} // namespace engine
