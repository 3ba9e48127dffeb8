// The sample tables: the persons table of the record editor and the words table of the query
// window's start-up query, and large persons tables for benchmarks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace sampletables {

// Each makes the table fileName in directory (native or by drive letter): a table file there, or
// the table on the server that the database map gives the directory. Each fails with
// engine::EngineError where the table exists. The persons: "Vorname", "Famname", "Alter",
// "Eigenschaften", numbered by the table's record number (a table file's rowid, a server's key
// "Nr"); the words: "Wort" (the key) and "Bedeutung".
void makePersons(const std::string &directory, const std::string &fileName = "namen.db");
void makeWords(const std::string &directory, const std::string &fileName = "WOERTER.DB");
// Large persons tables: numbered without a gap, numbered with gaps, or keyed by a text
// ("Kennung") in place of the record number.
enum class LargeShape { Rowids, RowidGaps, TextKey };
void makeLargePersons(const std::string &directory, std::int64_t rows, LargeShape shape = LargeShape::Rowids,
                      const std::string &fileName = "namen.db");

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
