// ServerTableWriter: CREATE TABLE and COPY in one transaction.
#include "server/ServerTableWriter.h"

#include "common/EngineError.h"
#include "common/Paths.h"
#include "common/SqlText.h"
#include "server/ServerCatalog.h"
#include "server/ServerConnection.h"

#include <libpq-fe.h>

#include <charconv>

namespace engine {

namespace {

// The constructor checks that the name is free, opens a transaction, creates the table and starts
// a COPY on the connection. Rows given to add become lines of COPY text in m_buffer, which flush
// sends once this many bytes have gathered. finish sends the rest, ends the copy, moves the
// sequences on and commits. Until the copy has ended, the connection can run no other statement. A
// writer destroyed before finish has committed rolls everything back, the table included.
constexpr std::size_t FlushBytes = 1 << 16;


// A value in COPY's text format.
void appendCopyValue(std::string &out, const Value &value)
{
    switch (value.type) {
    case Value::Type::Null:
        out += "\\N";
        break;
    case Value::Type::Integer:
        out += std::to_string(value.integer);
        break;
    case Value::Type::Float: {
        char text[64];
        out.append(text, std::to_chars(text, text + sizeof text, value.real).ptr);
        break;
    }
    // Tab and newline separate values and rows, so inside a text they go as escapes. Doubling the
    // backslash also keeps a text of \N from being read as null.
    case Value::Type::Text:
        for (char c : value.bytes) {
            switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c; break;
            }
        }
        break;
    case Value::Type::Blob: {
        static const char digits[] = "0123456789abcdef";
        // COPY takes one backslash away, so the two sent here leave the \x that opens bytea's hex
        // form: the bytes 0A FF go as \\x0aff.
        out += "\\\\x";
        for (unsigned char c : value.bytes) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        break;
    }
    }
}

} // namespace

ServerTableWriter::ServerTableWriter(const ServerDatabase &database, const std::string &fileName,
                                     const std::string &createStatement, const std::vector<std::string> &columns)
    : m_connection(ServerConnection::to(database))
{
    // Here the failed lookup is the good case: only TableMissing lets the constructor go on. The
    // FileExists thrown after a successful lookup lands in the same catch and is passed on.
    try {
        serverTableFor(m_connection, database.directory, fileName);
        throw EngineError(NoTableCode, Problem::FileExists, {database.directory + "/" + fileName});
    } catch (const EngineError &error) {
        if (error.problem() != Problem::TableMissing)
            throw;
    }
    m_table = quoteIdentifier(m_connection.schema()) + "." + quoteIdentifier(tableStem(fileName));
    const std::string &table = m_table;
    std::string create = createStatement;
    const std::size_t at = create.find("{table}");
    if (at != std::string::npos)
        create.replace(at, 7, table);
    std::string names;
    for (const std::string &column : columns)
        names += (names.empty() ? "" : ", ") + quoteIdentifier(column);
    m_connection.exec("BEGIN");
    // A constructor that throws gets no destructor call, so the rollback has to happen here, or
    // the connection would stay in the transaction.
    try {
        m_connection.exec(create);
        m_connection.copyIn("COPY " + table + " (" + names + ") FROM STDIN");
    } catch (const EngineError &error) {
        try {
            m_connection.exec("ROLLBACK");
        } catch (...) {
        }
        // Another program made the table in the meantime (the server says so in one of two ways,
        // depending on which of the two got how far).
        const std::string state = error.problem() == Problem::Server ? error.args().at(0) : std::string();
        if (state == "42P07" || state == "23505")
            throw EngineError(NoTableCode, Problem::FileExists, {database.directory + "/" + fileName});
        throw;
    }
}

ServerTableWriter::~ServerTableWriter()
{
    if (m_finished)
        return;
    // Each step has its own try: a copy that fails to end must not keep ROLLBACK from being sent,
    // and no exception may leave a destructor.
    try {
        m_connection.endCopy("abgebrochen");
    } catch (...) {
    }
    try {
        m_connection.exec("ROLLBACK");
    } catch (...) {
    }
}

// Values go by position: row needs one for each of the constructor's columns, in the same order.
void ServerTableWriter::add(const std::vector<Value> &row)
{
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i)
            m_buffer += '\t';
        appendCopyValue(m_buffer, row[i]);
    }
    m_buffer += '\n';
    if (m_buffer.size() >= FlushBytes)
        flush();
}

void ServerTableWriter::flush()
{
    m_connection.putCopyData(m_buffer);
    m_buffer.clear();
}

void ServerTableWriter::finish()
{
    flush();
    m_connection.endCopy(nullptr);
    // Numbers that the server gives new records go on after the ones copied in.
    const Value table = Value::fromText(m_table);
    ServerResult numbered = m_connection.exec(
        "SELECT attname FROM pg_catalog.pg_attribute WHERE attrelid OPERATOR(pg_catalog.=) "
        "$1::pg_catalog.text::pg_catalog.regclass AND attnum OPERATOR(pg_catalog.>) 0 AND NOT attisdropped "
        "AND pg_catalog.pg_get_serial_sequence($1, attname) IS NOT NULL",
        {table});
    for (int row = 0; row < PQntuples(numbered.get()); ++row) {
        const std::string column = PQgetvalue(numbered.get(), row, 0);
        // With false, setval makes its number the next one handed out: a highest value of 41 gives
        // 42, an empty table 0 + 1 = 1.
        m_connection.exec("SELECT pg_catalog.setval(pg_catalog.pg_get_serial_sequence($1, $2), coalesce(pg_catalog.max("
                              + quoteIdentifier(column) + "), 0) OPERATOR(pg_catalog.+) 1, false) FROM " + m_table,
                          {table, Value::fromText(column)});
    }
    m_connection.exec("COMMIT");
    m_finished = true;
}

} // namespace engine
