// Value: text form and comparison.
#include "Value.h"

#include <cmath>
#include <cstdio>

namespace engine {

std::string Value::toText() const
{
    switch (type) {
    case Type::Null:
        return {};
    case Type::Integer:
        return std::to_string(integer);
    case Type::Float: {
        // As SQLite prints a REAL: 15 significant digits, and a ".0" where no point would show.
        if (std::isinf(real))
            return real > 0 ? "Inf" : "-Inf";
        // Negative zero passes this test too and loses its sign; "%.15g" would print it as "-0".
        if (real == 0)
            return "0.0";
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.15g", real);
        std::string text = buffer;
        // The letters let "nan" through unchanged. Otherwise 5 prints as "5" and becomes "5.0",
        // and 1e20 prints as "1e+20" and becomes "1.0e+20", the point going in before the
        // exponent.
        if (text.find_first_of(".ni") == std::string::npos) {
            const auto exponent = text.find('e');
            text.insert(exponent == std::string::npos ? text.size() : exponent, ".0");
        }
        return text;
    }
    case Type::Text:
    case Type::Blob:
        return bytes;
    }
    return {};
}

bool Value::operator==(const Value &other) const
{
    // Nothing is converted: Integer 1 and Float 1.0 are unequal.
    if (type != other.type)
        return false;
    switch (type) {
    case Type::Null:
        return true;
    case Type::Integer:
        return integer == other.integer;
    case Type::Float:
        // NaN is unequal to itself under ==; without the second test an untouched NaN field would
        // look changed to Cursor::throwUnwritten.
        return real == other.real || (std::isnan(real) && std::isnan(other.real));
    case Type::Text:
    case Type::Blob:
        return bytes == other.bytes;
    }
    return false;
}

} // namespace engine
