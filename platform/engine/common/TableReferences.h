// Table-file references in a user's statement, whichever database runs it. A name that stands where
// SQL expects a table (after FROM, JOIN, INTO, UPDATE, TABLE, the ON of a CREATE INDEX, and in the
// comma list of a FROM) and
// that names a table file (it ends in ".db", any case, or it is quoted and holds a path separator)
// is handed to the database's resolver, and only that reference is rewritten to what the resolver
// gives, so joins over several files work. A table file reference followed by a dot and a name
// ("firma.db".kunden) names that table of a file of several tables; after DROP INDEX, it names an
// index of the file. An index made on a table file goes into the file. Column names, aliases,
// strings, comments and names of the statement's own CTEs are never touched.
#pragma once

#include "common/SqlText.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct ResolvedSql
{
    std::string text; // the statement with its references rewritten
    // Each rewritten reference and the user's spelling of it, to title columns as written.
    std::vector<std::pair<std::string, std::string>> spellings;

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
// One reference as the statement writes it.
struct TableReference
{
    std::string file;  // the table file, a file name or path
    std::string table; // the table named after it ("firma.db".kunden), "" for the file's own
    bool createTarget = false; // the new table of a CREATE TABLE
    // table is an index of the file, not a table (DROP INDEX "p.db".ix): the reference becomes
    // the index, named where the file's tables are.
    bool index = false;
};
using ReferenceResolver = std::function<ResolvedReference(const TableReference &reference)>;

// The references of sql rewritten by resolve; the statement is read in the given dialect.
ResolvedSql rewriteTableReferences(const std::string &sql, SqlDialect dialect, const ReferenceResolver &resolve);

} // namespace engine
