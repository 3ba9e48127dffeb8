// The engine's failures. EngineError carries SQLite's result code (or one of ours below), its message and the statement
// that failed; where the engine finds a failure itself, it names the problem and its arguments,
// and the data layer puts them into words. StartError says the engine could not be started.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

// What the engine found wrong. The comment lists the arguments, in order.
enum class Problem {
    Sqlite,                   // SQLite's own message
    SqliteFile,               // SQLite's own message about a file, the file
    DirectoryMissing,         // directory
    TableMissing,             // file name, directory
    TableFileMissing,         // path
    DriveNotMapped,           // drive letter
    Utf16File,                // path
    NoTableInFile,            // file name
    SeveralTables,            // file name, the table name looked for
    NoFields,                 // table
    NoKey,                    // table
    FileReplaced,             // path
    RecordDropped,            //
    RecordMultiplied,         //
    InsertedRecordLost,       //
    UpdatedRecordLost,        //
    RecordChanged,            //
    RecordDeleted,            //
    UpdateIgnored,            //
    DeleteIgnored,            //
    FieldReadOnly,            // field
    ValueTooLarge,            // field
    RecordTooLarge,           // the field whose value is too large
    NotAnInteger,             // field
    OutOfRange,               // value, field, lowest, highest
    NotANumber,               // field
    NotText,                  // field
    TextTooLong,              // field, characters allowed
    NotADateOrTime,           // value, field
    NotBinary,                // field
    EmptyStatement,           //
    SeveralStatements,        //
    ParameterWithoutValue,    // parameter as written
    ResultReadOnly,           //
    ResultTooLarge,           // temporary directory, rows read, the system's reason
    ResultUnreadable,         //
    FileExists,               // path
    FileNotMade,              // path, reason
    TableFileNotMade,         // path
    AttachRefused,            //
    TransactionRefused,       //
    PragmaRefused,            // pragma
    DropTableRefused,         // table
    TemporaryObjectRefused,   //
    ObjectOutsideFileRefused, //
    VacuumRefused,            //
    RenameRefused,            //
    MapBadLine,               // map file, line
    MapUnknownKey,            // map file, line, key
    MapDirectoryTwice,        // map file, line, directory
    MapWithoutServer,         // map file, line of the section, directory
    MapMissing,               // map file
    ServerUnreachable,        // directory, the server's (libpq's) message
    ServerRefusedConnection,  // directory, the server's message
    ServerWantsPassword,      // directory, user
    ServerConnectionLost,     // the server's message
    PasswordCancelled,        // directory
    Server,                   // SQLSTATE, the server's message, the column or constraint named
    NoReadGrant,              // table
    SessionStatementRefused,  // the statement's first word
    MixedDatabases,           // the reference as written
};

class EngineError : public std::runtime_error
{
public:
    // A failure that SQLite reported, with its message.
    EngineError(int code, const std::string &message, const std::string &statement = {})
        : std::runtime_error(message), m_code(code), m_args{message}, m_statement(statement)
    {
    }
    // A failure that the engine found itself.
    EngineError(int code, Problem problem, std::vector<std::string> args = {}, const std::string &statement = {})
        : std::runtime_error(describe(problem, args))
        , m_code(code)
        , m_problem(problem)
        , m_args(std::move(args))
        , m_statement(statement)
    {
    }

    int code() const { return m_code; }
    Problem problem() const { return m_problem; }
    const std::vector<std::string> &args() const { return m_args; }
    const std::string &statement() const { return m_statement; }

private:
    // For logs and developers: the problem's number and its arguments.
    static std::string describe(Problem problem, const std::vector<std::string> &args)
    {
        std::string text = "engine problem " + std::to_string(int(problem));
        for (const std::string &arg : args)
            text += (&arg == &args.front() ? ": " : "; ") + arg;
        return text;
    }

    int m_code;
    Problem m_problem = Problem::Sqlite;
    std::vector<std::string> m_args;
    std::string m_statement;
};

class StartError : public std::runtime_error
{
public:
    StartError() : std::runtime_error("the database engine could not be started") {}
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
    DatabaseMapCode = 0x010800,      // the map of server databases cannot be read
    ServerCode = 0x010900,           // a database server refused a statement
    ServerConnectionCode = 0x010A00, // a database server cannot be reached, or the connection broke
    RecordIgnoredCode = 0x010B00,    // the table's own rule dropped an update or a delete
};

// SQLite's code for a write that the database refuses as read-only, which the engine gives too
// where a query result is written to, whichever database produced it (the session checks that
// the number is SQLite's).
enum : int { ReadOnlyCode = 8 };

} // namespace engine
