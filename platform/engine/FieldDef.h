// What a column is as a field: its kind and size from the declared type, and the check that the
// engine applies to every value it writes (SQLite itself would store anything anywhere).
#pragma once

#include "Value.h"

#include <cstdint>
#include <string>

namespace engine {

enum class FieldKind { String, Memo, SmallInt, Integer, LargeInt, Float, Boolean, Date, Time, DateTime, Blob };

struct FieldDef
{
    std::string name;
    std::string declaredType;
    FieldKind kind = FieldKind::Memo;
    int size = 0; // characters for strings (0: no limit)
    bool required = false;
    bool readOnly = false;
    std::int64_t minimum = 0; // for the integer kinds
    std::int64_t maximum = 0;
};

// The field for a column of the given declared type.
FieldDef describeColumn(const std::string &name, const std::string &declaredType);

bool isIntegerKind(FieldKind kind);
// Number of characters in UTF-8 text.
std::size_t characterCount(const std::string &text);
// Throws EngineError (FieldValueCode, with the problem) where the field does not take the value.
// NULL is always taken here; SQLite's own NOT NULL check reports it.
void requireValue(const FieldDef &field, const Value &value);

} // namespace engine
