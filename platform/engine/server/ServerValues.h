// Values as a server database keeps them and as the engine keeps them: parameters written for
// libpq, result fields read into values, and the server's types as fields.
#pragma once

#include "common/FieldDef.h"
#include "common/Value.h"

#include <string>
#include <vector>

struct pg_result;

namespace engine {

// Type numbers of the server's built-in types (pg_type), the same on every server.
enum : unsigned int {
    BoolType = 16,
    ByteaType = 17,
    Int8Type = 20,
    Int2Type = 21,
    Int4Type = 23,
    TextType = 25,
    OidType = 26,
    Float4Type = 700,
    Float8Type = 701,
    BpcharType = 1042,
    VarcharType = 1043,
    DateType = 1082,
    TimeType = 1083,
    TimestampType = 1114,
    TimestampTzType = 1184,
    TimeTzType = 1266,
    NumericType = 1700,
};

// Parameters as libpq takes them: text, except a blob, which goes as bytea in binary.
class ServerParameters
{
public:
    ServerParameters() = default;
    explicit ServerParameters(const std::vector<Value> &values)
    {
        for (const Value &value : values)
            add(value);
    }
    void add(const Value &value);
    int size() const { return int(m_values.size()); }
    const unsigned int *types() const { return m_types.data(); }
    const char *const *values();
    const int *lengths() const { return m_lengths.data(); }
    const int *formats() const { return m_formats.data(); }

private:
    std::vector<std::string> m_values;
    std::vector<bool> m_null;
    std::vector<const char *> m_pointers;
    std::vector<unsigned int> m_types;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
};

// The value of a result's field as the engine keeps it: integers, floating-point numbers and
// booleans (1 or 0) as numbers, bytea as a blob, anything else (numeric too, exactly) as its text.
Value serverValue(const pg_result *result, int row, int column);
// Reads row of result into values.
void readServerRow(const pg_result *result, int row, std::vector<Value> &values);
// The field for a result column or table column of the given type.
FieldDef serverField(const std::string &name, unsigned int type, int modifier);
// The field's value type is compared as the server keeps it (false: through its text).
bool comparesDirectly(unsigned int type);
// text, varchar and char: the types that a collation compares.
bool isTextType(unsigned int type);

} // namespace engine
