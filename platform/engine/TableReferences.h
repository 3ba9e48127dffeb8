// Table-file references in a user's statement. A name that stands where SQLite expects a table
// (after FROM, JOIN, INTO, UPDATE, TABLE, and in the comma list of a FROM) and that names a table
// file (it ends in ".db", any case, or it is quoted and holds a path separator) is resolved
// relative to the query's directory or as the full path it gives; the file is attached to the
// session and only that reference is rewritten to the attached table, so joins over several files
// work. Column names, aliases, strings, comments and names of the statement's own CTEs are never
// touched. CREATE TABLE naming a table file that does not exist yet makes that file.
#pragma once

#include "SqlText.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class Session;

struct ResolvedSql
{
    std::string text;                 // the statement with its references rewritten
    std::vector<std::string> schemas; // attached for it; the caller releases each
    std::map<std::string, std::string> files; // the path of each schema's table file
    // Each rewritten reference and the user's spelling of it, to title columns as written.
    std::vector<std::pair<std::string, std::string>> spellings;
    // Table files made for a CREATE TABLE; the caller removes them where the statement fails.
    std::vector<std::string> createdFiles;

    // text with every rewritten reference spelt as the user wrote it.
    std::string asWritten(const std::string &text) const;
    // The same for one of SQLite's messages, which names a table as schema.table without quotes:
    // the session's own schema names never reach the person.
    std::string messageAsWritten(const std::string &message) const;
};

// What a reference is rewritten to ("" leaves it as written), and the name the statement knows the
// table by where that differs from the table's own (a copy kopie.db holding the table t).
struct ResolvedReference
{
    std::string text;
    std::string knownAs;
};
// name as written (a file name or path), and whether it is the new table of a CREATE TABLE.
using ReferenceResolver = std::function<ResolvedReference(const std::string &name, bool createTarget)>;

// The references of sql rewritten by resolve, for a database that is not the table files (a
// server's). The statement is read in the given dialect.
ResolvedSql rewriteTableReferences(const std::string &sql, SqlDialect dialect, const ReferenceResolver &resolve);

// Throws EngineError where a reference cannot be resolved (an unmapped drive, a directory that
// does not exist) or its file cannot be attached.
ResolvedSql resolveTableReferences(Session &session, const std::string &directory, const std::string &sql);

} // namespace engine
