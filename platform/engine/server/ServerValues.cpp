// ServerValues: parameters for libpq, values from its results, fields for the server's types.
#include "server/ServerValues.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdlib>
#include <new>

namespace engine {

// Values travel both ways here: ServerParameters turns them into the parallel arrays libpq takes,
// and serverValue turns a result's text fields back by their type number. Each add appends one
// entry to every array except m_pointers, a null included, so that one index means the same
// parameter throughout. values() builds the pointers afterwards. serverField describes a column by
// the same type numbers, and the two predicates at the end sort types by how they compare.
void ServerParameters::add(const Value &value)
{
    m_null.push_back(value.isNull());
    m_types.push_back(0); // the server infers the type from where the parameter stands
    m_formats.push_back(0);
    switch (value.type) {
    case Value::Type::Null:
        m_values.emplace_back();
        break;
    case Value::Type::Integer:
        m_values.push_back(std::to_string(value.integer));
        break;
    case Value::Type::Float: {
        // The shortest text that reads back as the same double, so that 1.1 reaches a numeric
        // column as 1.1.
        char text[64];
        const auto end = std::to_chars(text, text + sizeof text, value.real).ptr;
        m_values.emplace_back(text, end);
        break;
    }
    case Value::Type::Text:
        m_values.push_back(value.bytes);
        break;
    case Value::Type::Blob:
        m_values.push_back(value.bytes);
        m_types.back() = ByteaType;
        m_formats.back() = 1;
        break;
    }
    m_lengths.push_back(int(m_values.back().size()));
}

// The pointers lead into m_values, whose strings may move when it grows, so call this after the
// last add. A null parameter is a null pointer, which tells it from an empty text.
const char *const *ServerParameters::values()
{
    m_pointers.clear();
    for (std::size_t i = 0; i < m_values.size(); ++i)
        m_pointers.push_back(m_null[i] ? nullptr : m_values[i].data());
    return m_pointers.data();
}

Value serverValue(const pg_result *result, int row, int column)
{
    // This has to come first: libpq gives a null field as an empty string, which would read as 0
    // or an empty text below.
    if (PQgetisnull(result, row, column))
        return Value::null();
    const char *text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    switch (PQftype(result, column)) {
    case Int2Type:
    case Int4Type:
    case Int8Type:
    case OidType: {
        std::int64_t number = 0;
        std::from_chars(text, text + length, number);
        return Value::fromInteger(number);
    }
    case Float4Type:
    case Float8Type:
        return Value::fromFloat(std::strtod(text, nullptr));
    case BoolType:
        return Value::fromInteger(text[0] == 't' ? 1 : 0);
    case ByteaType: {
        std::size_t size = 0;
        // libpq allocates the decoded bytes, so they are copied into the value and then freed with
        // PQfreemem. The size is needed because a blob may hold zero bytes.
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
        if (!bytes)
            throw std::bad_alloc();
        Value value = Value::fromBlob(std::string(reinterpret_cast<const char *>(bytes), size));
        PQfreemem(bytes);
        return value;
    }
    default:
        return Value::fromText(std::string(text, std::size_t(length)));
    }
}

void readServerRow(const pg_result *result, int row, std::vector<Value> &values)
{
    const int columns = PQnfields(result);
    values.resize(std::size_t(columns));
    for (int i = 0; i < columns; ++i)
        values[std::size_t(i)] = serverValue(result, row, i);
}

FieldDef serverField(const std::string &name, unsigned int type, int modifier)
{
    const char *declared = "TEXT";
    switch (type) {
    case BoolType: declared = "BOOLEAN"; break;
    case ByteaType: declared = "BLOB"; break;
    case Int2Type: declared = "SMALLINT"; break;
    case Int4Type: declared = "INTEGER"; break;
    case Int8Type:
    case OidType: declared = "BIGINT"; break;
    case Float4Type:
    case Float8Type: declared = "DOUBLE"; break;
    // The modifier is precision times 65536 plus scale, plus four: 655366 less 4 is 655362, whose
    // upper half is 10 and lower half 2, so NUMERIC(10,2). Without one it is -1, and the plain
    // name is used.
    case NumericType: {
        // Kept as the server's exact decimal text; the modifier holds precision and scale.
        FieldDef field = describeColumn(
            name, modifier >= 4 ? "NUMERIC(" + std::to_string((modifier - 4) >> 16) + ","
                                      + std::to_string((modifier - 4) & 0xFFFF) + ")"
                                : std::string("NUMERIC"));
        field.kind = FieldKind::Decimal;
        return field;
    }
    case DateType: declared = "DATE"; break;
    case TimeType:
    case TimeTzType: declared = "TIME"; break;
    case TimestampType:
    case TimestampTzType: declared = "TIMESTAMP"; break;
    // A modifier of 24 gives VARCHAR(20), for char columns too. Without a length the column stays
    // TEXT, as do types not listed here.
    case BpcharType:
    case VarcharType:
        // The modifier of a character type is its length plus four, -1 without one.
        if (modifier > 4)
            return describeColumn(name, "VARCHAR(" + std::to_string(modifier - 4) + ")");
        break;
    default: break;
    }
    FieldDef field = describeColumn(name, declared);
    // The declared names TIME and TIMESTAMP are the same with and without a time zone, so this
    // flag alone keeps the difference.
    field.zoned = type == TimestampTzType || type == TimeTzType;
    return field;
}

// Narrower than the fields declared TEXT above: a json column gets that name as well, but no
// collation applies to it.
bool isTextType(unsigned int type)
{
    return type == TextType || type == VarcharType || type == BpcharType;
}

// Every type number named in the header is listed, so one added there must be added here too, or
// its values are compared through their text.
bool comparesDirectly(unsigned int type)
{
    switch (type) {
    case BoolType:
    case ByteaType:
    case Int2Type:
    case Int4Type:
    case Int8Type:
    case OidType:
    case TextType:
    case Float4Type:
    case Float8Type:
    case BpcharType:
    case VarcharType:
    case DateType:
    case TimeType:
    case TimestampType:
    case TimestampTzType:
    case TimeTzType:
    case NumericType:
        return true;
    default:
        return false;
    }
}

} // namespace engine
