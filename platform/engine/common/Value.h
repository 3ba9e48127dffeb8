// One value as the engine reads and binds it: SQLite's storage classes, nothing more.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

struct Value
{
    enum class Type { Null, Integer, Float, Text, Blob };

    Type type = Type::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes; // the text (UTF-8) or the blob

    static Value null() { return {}; }
    static Value fromInteger(std::int64_t v) { return {Type::Integer, v, 0, {}}; }
    static Value fromFloat(double v) { return {Type::Float, 0, v, {}}; }
    static Value fromText(std::string v) { return {Type::Text, 0, 0, std::move(v)}; }
    static Value fromBlob(std::string v) { return {Type::Blob, 0, 0, std::move(v)}; }

    bool isNull() const { return type == Type::Null; }
    // The value as text, the way SQLite's shell prints it (NULL as the empty string).
    std::string toText() const;

    bool operator==(const Value &other) const;
    bool operator!=(const Value &other) const { return !(*this == other); }
};

} // namespace engine
