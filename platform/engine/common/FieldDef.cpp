// FieldDef: declared types to field kinds, and the write check.
#include "common/FieldDef.h"

#include "common/EngineError.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <regex>

namespace engine {

namespace {

// Turns a column's declared type into a field kind with a size or an integer range, and tests
// values against that description. describeColumn compares the upper-cased type name with known
// names first and falls back on fragments of it; the flags for required, read-only and zoned
// fields keep their defaults there. requireValue reads the finished description and either
// returns, which means the value is accepted, or leaves through refuse with an EngineError that
// names the field. Values are never converted on the way.
std::string upper(std::string text)
{
    // toupper is only defined for values an unsigned char can hold, so a byte above 0x7F must not
    // reach it as a negative char.
    for (char &c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The n of "CHAR(n)", or 0.
int lengthOf(const std::string &type)
{
    const auto open = type.find('(');
    if (open == std::string::npos)
        return 0;
    // stoi stops at the first character that is not a digit, so "VARCHAR(20)" gives 20 from "20)".
    // Text without a number, or a number too large for int, throws and ends as 0, which
    // requireValue takes as no limit; a negative length becomes 0 as well.
    try {
        return std::max(0, std::stoi(type.substr(open + 1)));
    } catch (...) {
        return 0;
    }
}

bool startsWith(const std::string &text, const char *prefix)
{
    // With a start position of 0, rfind can match only at the beginning and does not search the
    // rest of the text.
    return text.rfind(prefix, 0) == 0;
}

} // namespace

FieldDef describeColumn(const std::string &name, const std::string &declaredType)
{
    FieldDef field;
    field.name = name;
    field.declaredType = declaredType;
    const std::string type = upper(declaredType);
    // Without a bracket, find returns npos and the whole type is kept. "DECIMAL(10,2)" becomes
    // "DECIMAL", so the exact comparisons below see the name without its arguments.
    const std::string base = type.substr(0, type.find('('));
    auto integer = [&field](FieldKind kind, std::int64_t min, std::int64_t max) {
        field.kind = kind;
        field.minimum = min;
        field.maximum = max;
    };

    // The order of the branches matters: exact names must come before the fragment tests further
    // down, or "SMALLINT" would be caught by its "INT" and get the 64-bit range. A column declared
    // without a type has an empty base and becomes a Memo.
    if (startsWith(base, "CHAR") || startsWith(base, "VARCHAR") || startsWith(base, "NCHAR")
        || startsWith(base, "NVARCHAR") || startsWith(base, "CHARACTER") || startsWith(base, "VARYING")
        || startsWith(base, "NATIVE CHARACTER")) {
        field.kind = FieldKind::String;
        field.size = lengthOf(type);
    } else if (base == "TEXT" || base == "CLOB" || base == "MEMO" || base.empty()) {
        field.kind = FieldKind::Memo;
    } else if (base == "TINYINT") {
        integer(FieldKind::SmallInt, -128, 127);
    } else if (base == "SMALLINT" || base == "INT2") {
        integer(FieldKind::SmallInt, -32768, 32767);
    } else if (base == "INTEGER" || base == "INT" || base == "MEDIUMINT" || base == "INT4") {
        integer(FieldKind::Integer, std::numeric_limits<std::int32_t>::min(),
                std::numeric_limits<std::int32_t>::max());
    } else if (base == "BIGINT" || base == "INT8" || base == "UNSIGNED BIG INT") {
        integer(FieldKind::LargeInt, std::numeric_limits<std::int64_t>::min(),
                std::numeric_limits<std::int64_t>::max());
    } else if (base == "REAL" || base == "FLOAT" || base == "DOUBLE" || base == "DOUBLE PRECISION"
               || base == "NUMERIC" || base == "DECIMAL" || base == "MONEY" || base == "CURRENCY") {
        field.kind = FieldKind::Float;
    } else if (base == "BOOLEAN" || base == "BOOL" || base == "LOGICAL") {
        integer(FieldKind::Boolean, 0, 1);
    } else if (base == "DATE") {
        field.kind = FieldKind::Date;
    } else if (base == "TIME") {
        field.kind = FieldKind::Time;
    } else if (base == "DATETIME" || base == "TIMESTAMP") {
        field.kind = FieldKind::DateTime;
    } else if (base == "BLOB") {
        field.kind = FieldKind::Blob;
    } else if (base.find("INT") != std::string::npos) {
        // SQLite's affinity rules for the rest.
        integer(FieldKind::LargeInt, std::numeric_limits<std::int64_t>::min(),
                std::numeric_limits<std::int64_t>::max());
    } else if (base.find("CHAR") != std::string::npos || base.find("CLOB") != std::string::npos
               || base.find("TEXT") != std::string::npos) {
        field.kind = FieldKind::Memo;
    } else if (base.find("BLOB") != std::string::npos) {
        field.kind = FieldKind::Blob;
    } else {
        // Whatever matched no name and no fragment is treated as a number. Decimal is never chosen
        // in this function.
        field.kind = FieldKind::Float;
    }
    return field;
}

bool isIntegerKind(FieldKind kind)
{
    // Boolean belongs here because it is stored as an integer with the range 0 to 1, so
    // requireValue checks it by the same range test.
    return kind == FieldKind::SmallInt || kind == FieldKind::Integer || kind == FieldKind::LargeInt
           || kind == FieldKind::Boolean;
}

std::size_t characterCount(const std::string &text)
{
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so only the others are counted: "é"
    // is the two bytes C3 A9 and counts as 1.
    return std::size_t(std::count_if(text.begin(), text.end(),
                                     [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

namespace {

[[noreturn]] void refuse(Problem problem)
{
    // Each refused value gets the same code; the problem tells the cases apart.
    throw EngineError(FieldValueCode, std::move(problem));
}

// ISO dates and times as the engine writes them and as servers show them: seconds and their
// fraction optional, and for a zoned field an offset from UTC ("+01", "-03:30", "Z").
bool matchesDateOrTime(const FieldDef &field, const Value &value)
{
    static const std::regex date(R"(\d{4}-\d{2}-\d{2})");
    static const std::regex time(R"(\d{2}:\d{2}(:\d{2}(\.\d{1,9})?)?)");
    static const std::regex dateTime(R"(\d{4}-\d{2}-\d{2}[ T]\d{2}:\d{2}(:\d{2}(\.\d{1,9})?)?)");
    static const std::regex zonedTime(R"(\d{2}:\d{2}(:\d{2}(\.\d{1,9})?)?(Z|[+-]\d{2}(:?\d{2}(:?\d{2})?)?))");
    static const std::regex zonedDateTime(
        R"(\d{4}-\d{2}-\d{2}[ T]\d{2}:\d{2}(:\d{2}(\.\d{1,9})?)?(Z|[+-]\d{2}(:?\d{2}(:?\d{2})?)?))");
    // A zoned field needs the offset and an unzoned one does not take it: "11:34:56+01" fits only
    // the former. regex_match must cover the whole text, so a Date does not accept a time after
    // it. The patterns test the shape of the digits, not the calendar.
    const std::regex &pattern = field.kind == FieldKind::Date ? date
                                : field.kind == FieldKind::Time ? (field.zoned ? zonedTime : time)
                                                                : (field.zoned ? zonedDateTime : dateTime);
    return value.type == Value::Type::Text && std::regex_match(value.bytes, pattern);
}

} // namespace

bool isDecimalText(const Value &value)
{
    // Digits may be missing on one side of the point, so "1." and ".5" match but "." does not.
    // Infinity may carry a sign, NaN may not.
    static const std::regex decimal(R"([+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?|NaN|[+-]?Infinity)");
    return value.type == Value::Type::Text && std::regex_match(value.bytes, decimal);
}

void requireValue(const FieldDef &field, const Value &value)
{
    // This comes before the read-only test, so NULL passes for a read-only field too.
    if (value.isNull())
        return;
    if (field.readOnly)
        refuse(problem::FieldReadOnly{field.name});
    if (isIntegerKind(field.kind)) {
        // The type must be Integer itself; a Float is refused even if it holds a whole number. For
        // a Boolean field, the value 2 passes this test and is then refused as outside 0 to 1.
        if (value.type != Value::Type::Integer)
            refuse(problem::NotAnInteger{field.name});
        if (value.integer < field.minimum || value.integer > field.maximum)
            refuse(problem::OutOfRange{std::to_string(value.integer), field.name, std::to_string(field.minimum),
                                         std::to_string(field.maximum)});
        return;
    }
    switch (field.kind) {
    case FieldKind::Float:
        if (value.type != Value::Type::Integer && value.type != Value::Type::Float)
            refuse(problem::NotANumber{field.name});
        return;
    case FieldKind::Decimal:
        // Text is taken here, unlike for Float, so that a number with more digits than a double
        // holds can be passed on exactly.
        if (value.type != Value::Type::Integer && value.type != Value::Type::Float && !isDecimalText(value))
            refuse(problem::NotANumber{field.name});
        return;
    case FieldKind::String:
    case FieldKind::Memo:
        if (value.type != Value::Type::Text)
            refuse(problem::NotText{field.name});
        // The limit counts characters, not bytes: "äöü" takes six bytes but fits a CHAR(3).
        if (field.size > 0 && characterCount(value.bytes) > std::size_t(field.size))
            refuse(problem::TextTooLong{field.name, std::to_string(field.size)});
        return;
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        if (!matchesDateOrTime(field, value))
            refuse(problem::NotADateOrTime{value.toText(), field.name});
        return;
    case FieldKind::Blob:
        // Text is accepted for a binary field as well as a Blob.
        if (value.type != Value::Type::Blob && value.type != Value::Type::Text)
            refuse(problem::NotBinary{field.name});
        return;
    default:
        return;
    }
}

} // namespace engine
