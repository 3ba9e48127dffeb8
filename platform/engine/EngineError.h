// The engine's failures. EngineError carries SQLite's result code, its message and the statement
// that failed; StartError says the engine could not be started at all.
#pragma once

#include <stdexcept>
#include <string>

namespace engine {

class EngineError : public std::runtime_error
{
public:
    EngineError(int code, const std::string &message, const std::string &statement = {})
        : std::runtime_error(message), m_code(code), m_statement(statement)
    {
    }

    int code() const { return m_code; }
    const std::string &statement() const { return m_statement; }

private:
    int m_code;
    std::string m_statement;
};

class StartError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Codes of our own for failures that SQLite does not report itself. Their low byte is zero, which
// is SQLITE_OK, so that no reader that takes the primary code (code & 0xFF) mistakes one of them
// for one of SQLite's errors (a conflict for a constraint violation, say).
enum : int {
    RecordChangedCode = 0x010100,    // another program changed the record since it was read
    RecordDeletedCode = 0x010200,    // another program deleted it
    NoTableCode = 0x010300,          // the file holds no table that can be used
    FileMissingCode = 0x010400,      // the table file or its directory does not exist
    FieldValueCode = 0x010500,       // a value that the field's kind or size does not allow
    RecordNotInsertedCode = 0x010600, // the table dropped the new record, or it cannot be found
    FileReplacedCode = 0x010700,     // the open table file was replaced or deleted on disk
};

} // namespace engine
