// Value: text form and comparison.
#include "common/Value.h"

#include <sqlite3.h>

#include <cmath>

namespace engine {

std::string Value::toText() const
{
    switch (type) {
    case Type::Null:
        return {};
    case Type::Integer:
        return std::to_string(integer);
    case Type::Float: {
        // As SQLite prints a REAL, through its own format: 15 significant digits, and a ".0"
        // where no point would show.
        char buffer[64];
        sqlite3_snprintf(int(sizeof buffer), buffer, "%!.15g", real);
        return buffer;
    }
    case Type::Text:
    case Type::Blob:
        return bytes;
    }
    return {};
}

bool Value::operator==(const Value &other) const
{
    if (type != other.type)
        return false;
    switch (type) {
    case Type::Null:
        return true;
    case Type::Integer:
        return integer == other.integer;
    case Type::Float:
        return real == other.real || (std::isnan(real) && std::isnan(other.real));
    case Type::Text:
    case Type::Blob:
        return bytes == other.bytes;
    }
    return false;
}

} // namespace engine
