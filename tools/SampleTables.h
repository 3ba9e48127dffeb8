// The sample tables: the persons table of the record editor and the words table of the query
// window's start-up query, and large persons tables for benchmarks.
#pragma once

#include "common/DatabaseMap.h"

#include <cstdint>
#include <functional>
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

// Where they are missing: namen.db in c:\quenbrix\kelmor\database and WOERTER.DB in
// c:\quenbrix\kelmor\tarvelon, as table files or, where the database map gives the directory a
// server and servers is Make, as tables there. report gets one line for each.
enum class Servers { Leave, Make };
void ensureSamples(Servers servers, const std::function<void(const std::string &)> &report);
// A new user's first start: where drive C: is the default location (no DATBROWSER_DRIVE_C) and
// that directory does not exist yet, the sample table files there. A server is never touched
// unasked. True where it made anything.
bool makeOnFirstStart();

} // namespace sampletables
