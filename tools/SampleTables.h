// The sample tables: the persons table of the record editor and the words table of the query
// window's start-up query, and large persons tables for benchmarks.
#pragma once

#include "DatabaseMap.h"

#include <cstdint>
#include <string>

namespace sampletables {

// The persons' table: "Vorname", "Famname", "Alter", "Eigenschaften".
extern const char *const PersonsSchema;

// Each makes a new file at path (native) and fails with engine::EngineError where it exists.
void makePersons(const std::string &path);
void makeWords(const std::string &path);
// Large persons tables: rowids without a gap, rowids with gaps, or a text primary key ("Kennung").
enum class LargeShape { Rowids, RowidGaps, TextKey };
void makeLargePersons(const std::string &path, std::int64_t rows, LargeShape shape = LargeShape::Rowids);
// The small tables in a server database: namen keyed by "Nr", woerter by "Wort". Fail with
// engine::EngineError where the table exists.
void makePersonsOnServer(const engine::ServerDatabase &database);
void makeWordsOnServer(const engine::ServerDatabase &database);
// The same persons in the table namen of a server database, keyed by "Nr".
void makeLargePersonsOnServer(const engine::ServerDatabase &database, std::int64_t rows);

} // namespace sampletables
