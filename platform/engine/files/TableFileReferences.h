// The table files that a user's statement names, attached to the session. Each reference is
// resolved relative to the query's directory or as the full path it gives, the file is attached
// under a schema of the session's and the reference rewritten to its table ("firma.db".kunden: that
// table of the file). CREATE TABLE naming a table file that does not exist yet makes that file;
// it never adds a table to a file that holds tables.
#pragma once

#include "common/TableReferences.h"

#include <map>
#include <string>
#include <vector>

namespace engine {

class Session;

struct AttachedSql : ResolvedSql
{
    std::vector<std::string> schemas;         // attached for it; the caller releases each
    std::map<std::string, std::string> files; // the path of each schema's table file
    // Table files made for a CREATE TABLE; the caller removes them where the statement fails.
    std::vector<std::string> createdFiles;
};

// Throws EngineError where a reference cannot be resolved (an unmapped drive, a directory that
// does not exist) or its file cannot be attached; nothing stays attached or made then.
AttachedSql resolveTableReferences(Session &session, const std::string &directory, const std::string &sql);

} // namespace engine
