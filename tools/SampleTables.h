// The sample tables: the persons table of the record editor and the words table of the query
// window's start-up query, and large persons tables for benchmarks.
#pragma once

#include <cstdint>
#include <string>

namespace sampletables {

// The persons' table: "Vorname", "Famname", "Alter", "Eigenschaften".
extern const char *const PersonsSchema;

// Each makes a new file at path (native) and fails with engine::EngineError where it exists.
void makePersons(const std::string &path);
void makeWords(const std::string &path);
void makeLargePersons(const std::string &path, std::int64_t rows);

} // namespace sampletables
