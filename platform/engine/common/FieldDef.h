// What a column is as a field: its kind and size from the declared type, and the check that the
// engine applies to every value it writes (SQLite itself would store anything anywhere).
#pragma once

#include "common/Value.h"

#include <cstdint>
#include <string>

namespace engine {

// Decimal: a number of arbitrary precision (a server's numeric), kept as its exact decimal text.
enum class FieldKind { String, Memo, SmallInt, Integer, LargeInt, Float, Decimal, Boolean, Date, Time, DateTime, Blob };

struct FieldDef
{
    std::string name;
    std::string declaredType;
    FieldKind kind = FieldKind::Memo;
    int size = 0; // characters for strings (0: no limit)
    bool required = false;
    bool readOnly = false;
    bool zoned = false; // a time or moment that carries its time zone's offset ("11:34:56+01")
    std::int64_t minimum = 0; // for the integer kinds
    std::int64_t maximum = 0;
};

// The field for a column of the given declared type.
FieldDef describeColumn(const std::string &name, const std::string &declaredType);

bool isIntegerKind(FieldKind kind);
// Number of characters in UTF-8 text.
std::size_t characterCount(const std::string &text);
// A number's decimal text as a server's numeric takes and shows it ("-1.50", "1e-30", "NaN").
bool isDecimalText(const Value &value);
// Throws EngineError (FieldValueCode, with the problem) where the field does not take the value.
// NULL is always taken here; SQLite's own NOT NULL check reports it.
void requireValue(const FieldDef &field, const Value &value);

} // namespace engine
