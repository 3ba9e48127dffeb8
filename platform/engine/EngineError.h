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

// Codes of our own for failures that SQLite does not report itself, above SQLite's range.
enum : int {
    RecordChangedCode = 10259, // another program changed the record since it was read
    RecordDeletedCode = 8708,  // another program deleted it
    NoTableCode = 10024,       // the file holds no table that can be used
    FileMissingCode = 10022,   // the table file or its directory does not exist
    FieldValueCode = 10030,    // a value that the field's kind or size does not allow
};

} // namespace engine
