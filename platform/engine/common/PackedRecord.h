// Records packed into one run of bytes, to cross from the engine's thread to the windows': records
// handed over as they are would move every line of their storage between the two cores, twice a
// batch, and cost more than the reading. A result's store keeps its rows in the same form as a
// record's values, so that a batch copies them as they lie.
//
// A record: its key, its values (each a count, then the values), then the fields too large to have
// been read (a count, then their numbers). A value: its type (one byte), then an integer or a float
// (8 bytes), or a text or a blob (its length in 4 bytes, then its bytes); a null is its type alone.
#pragma once

#include "common/Cursor.h"
#include "common/Value.h"

#include <string>
#include <vector>

namespace engine {

std::size_t packedSize(const std::vector<Value> &values);
// One value from at, and where it ends; where the next value begins past one.
const char *unpackValue(const char *at, Value &value);
const char *skipValue(const char *at);
char *packValues(char *at, const std::vector<Value> &values);
const char *unpackValues(const char *at, std::vector<Value> &values);

// Appends record to out.
void packRecord(std::string &out, const Record &record);
// Reads a record from at; where it ends.
const char *unpackRecord(const char *at, Record &record);

} // namespace engine
