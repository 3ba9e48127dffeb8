// The engine's failures. EngineError carries SQLite's result code (or one of ours below), the
// problem with its arguments (SQLite's own message is one) and the statement that failed; the data
// layer puts the problem into words. StartError says the engine could not be started.
#pragma once

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace engine {

// What the engine found wrong, each problem with its arguments by name: the engine throws
// EngineError(code, problem::TableMissing{fileName, directory}), and the data layer words each
// problem from its named arguments. A path argument holds the path as the data set or the
// statement wrote it (a drive letter, say); file holds the native path of a table file.
namespace problem {
struct Sqlite { std::string message; }; // SQLite's own message
struct SqliteFile { std::string message; std::string file; };
struct DirectoryMissing { std::string directory; };
struct TableMissing { std::string fileName; std::string directory; };
struct TableFileMissing { std::string path; };
struct DriveNotMapped { std::string drive; };
struct Utf16File { std::string path; };
struct NoTableInFile { std::string fileName; };
// table: the one looked for; tables: those the file holds, listed with ", " between them
struct SeveralTables { std::string fileName; std::string table; std::string tables; };
// A server's tables that a file name stands for, differing in case alone; first: one of them.
struct TablesAlike { std::string fileName; std::string tables; std::string first; };
struct TableNotInFile { std::string fileName; std::string table; std::string tables; };
struct TableOfAServerTable { std::string fileName; std::string table; }; // as written
struct TableIntoFileOfTables { std::string fileName; std::string table; }; // as written
struct NoFields { std::string table; };
struct NoKey { std::string table; };
struct FileReplaced { std::string path; };
struct RecordDropped {};
struct RecordMultiplied {};
struct InsertedRecordLost {};
struct UpdatedRecordLost {};
struct RecordChanged {};
struct RecordDeleted {};
struct UpdateIgnored {};
struct DeleteIgnored {};
struct FieldReadOnly { std::string field; };
struct ValueTooLarge { std::string field; };
struct RecordTooLarge { std::string field; }; // the field whose value is too large
struct NotAnInteger { std::string field; };
struct OutOfRange { std::string value; std::string field; std::string lowest; std::string highest; };
struct NotANumber { std::string field; };
struct NotText { std::string field; };
struct TextTooLong { std::string field; std::string characters; }; // characters allowed
struct NotADateOrTime { std::string value; std::string field; };
struct NotBinary { std::string field; };
struct EmptyStatement {};
struct SeveralStatements {};
struct ParameterWithoutValue { std::string parameter; }; // as written
struct ResultReadOnly {};
// directory: the temporary one; reason: the system's.
struct ResultTooLarge { std::string directory; std::string rows; std::string reason; };
struct ResultUnreadable {};
// SQLite's own temporary files (a sort's, an index's) found their directory's disk full;
// message: SQLite's.
struct TemporaryDirectoryFull { std::string directory; std::string message; };
struct FileExists { std::string path; };
struct FileNotMade { std::string path; std::string reason; };
struct TableFileNotMade { std::string path; };
struct AttachRefused {};
struct TransactionRefused {};
struct PragmaRefused { std::string pragma; };
struct DropTableRefused { std::string table; };
struct TemporaryObjectRefused {};
struct ObjectOutsideFileRefused {};
struct VacuumRefused {};
struct RenameRefused {};
struct MapBadLine { std::string map; std::string line; };
struct MapUnknownKey { std::string map; std::string line; std::string key; };
struct MapDirectoryTwice { std::string map; std::string line; std::string directory; };
struct MapWithoutServer { std::string map; std::string line; std::string directory; }; // line of the section
struct MapMissing { std::string map; };
struct ServerUnreachable { std::string directory; std::string message; }; // message: the server's (libpq's)
// No server answered within the connection's time (seconds); the person stopped the connecting (or
// stopped it on the same server a moment ago); the map line's server setting cannot be read (its
// text is not repeated: it may hold a password).
struct ServerSilent { std::string directory; std::string seconds; };
struct ServerConnectStopped { std::string directory; };
struct ServerSettingUnreadable { std::string directory; };
struct ServerRefusedConnection { std::string directory; std::string message; };
struct ServerWantsPassword { std::string directory; std::string user; };
struct ServerConnectionLost { std::string message; };
// The connection was lost after a change was sent and before the server answered it: the server
// may have carried the change out or not. message: the connection's (libpq's); empty where the
// server answered not even the cancel.
struct ChangeUnanswered { std::string message; };
// A write found the record changed since it was read, where this program's own earlier write of
// it went unanswered: that write may be what changed it.
struct RecordChangedUnanswered {};
// The server committed a change without the confirmation of its synchronous standby that it
// waits for (the wait was cancelled): the change is there, but may be lost if the server fails.
struct CommitUnconfirmed {};
struct PasswordCancelled { std::string directory; };
// state: the SQLSTATE; named: the column, constraint or table the server names.
struct Server { std::string state; std::string message; std::string named; };
// rights: those the role lacks ("UPDATE, SELECT"); target: the table as GRANT names it
// ("personal"."namen").
struct MissingGrant { std::string table; std::string rights; std::string user; std::string target; };
// The sequence a table draws its keys from, and the schema a statement needs; target as GRANT
// names it ("public"."namen_Nr_seq", "public"); right: USAGE or CREATE.
struct MissingSequenceGrant { std::string sequence; std::string user; std::string target; };
struct MissingSchemaGrant { std::string schema; std::string right; std::string user; std::string target; };
struct SessionStatementRefused { std::string word; }; // the statement's first word
struct MixedDatabases { std::string reference; };     // as written
} // namespace problem

using Problem = std::variant<
    problem::Sqlite, problem::SqliteFile, problem::DirectoryMissing, problem::TableMissing, problem::TableFileMissing,
    problem::DriveNotMapped, problem::Utf16File, problem::NoTableInFile, problem::SeveralTables, problem::TablesAlike, problem::TableNotInFile,
    problem::TableOfAServerTable, problem::TableIntoFileOfTables, problem::NoFields,
    problem::NoKey, problem::FileReplaced, problem::RecordDropped, problem::RecordMultiplied,
    problem::InsertedRecordLost, problem::UpdatedRecordLost, problem::RecordChanged, problem::RecordDeleted,
    problem::UpdateIgnored, problem::DeleteIgnored, problem::FieldReadOnly, problem::ValueTooLarge,
    problem::RecordTooLarge, problem::NotAnInteger, problem::OutOfRange, problem::NotANumber, problem::NotText,
    problem::TextTooLong, problem::NotADateOrTime, problem::NotBinary, problem::EmptyStatement,
    problem::SeveralStatements, problem::ParameterWithoutValue, problem::ResultReadOnly, problem::ResultTooLarge,
    problem::ResultUnreadable, problem::TemporaryDirectoryFull, problem::FileExists, problem::FileNotMade, problem::TableFileNotMade,
    problem::AttachRefused, problem::TransactionRefused, problem::PragmaRefused, problem::DropTableRefused,
    problem::TemporaryObjectRefused, problem::ObjectOutsideFileRefused, problem::VacuumRefused,
    problem::RenameRefused, problem::MapBadLine, problem::MapUnknownKey, problem::MapDirectoryTwice,
    problem::MapWithoutServer, problem::MapMissing, problem::ServerUnreachable, problem::ServerSilent, problem::ServerConnectStopped,
    problem::ServerSettingUnreadable, problem::ServerRefusedConnection,
    problem::ServerWantsPassword, problem::ServerConnectionLost, problem::ChangeUnanswered, problem::RecordChangedUnanswered, problem::CommitUnconfirmed, problem::PasswordCancelled, problem::Server,
    problem::MissingGrant, problem::MissingSequenceGrant,
    problem::MissingSchemaGrant, problem::SessionStatementRefused, problem::MixedDatabases>;

// A problem's arguments in the order declared, for logs and tests.
std::vector<std::string> argumentsOf(const Problem &problem);

class EngineError : public std::runtime_error
{
public:
    // A failure that SQLite reported, with its message.
    EngineError(int code, const std::string &message, const std::string &statement = {})
        : EngineError(code, problem::Sqlite{message}, statement)
    {
    }
    // A failure that the engine found itself.
    EngineError(int code, Problem problem, const std::string &statement = {});

    int code() const { return m_code; }
    const Problem &problem() const { return m_problem; }
    // The problem's arguments where it is a P, else null.
    template <typename P>
    const P *is() const
    {
        return std::get_if<P>(&m_problem);
    }
    const std::string &statement() const { return m_statement; }

private:
    int m_code;
    Problem m_problem;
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

// SQLite's codes for failures that the engine also finds outside SQLite, given with the same
// number whichever database produced the result (the session checks that the numbers are
// SQLite's): one code a problem, from a table file and from a server alike.
enum : int {
    ReadOnlyCode = 8,   // a write to a query's result (SQLITE_READONLY)
    StoreReadCode = 10, // a result's rows cannot be read back from the temporary file (SQLITE_IOERR)
    StoreFullCode = 13, // the temporary file cannot take a result's rows (SQLITE_FULL)
    MisuseCode = 21,    // a statement that is empty, or several statements at once (SQLITE_MISUSE)
};

} // namespace engine
