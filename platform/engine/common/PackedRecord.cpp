// PackedRecord: writing records into a run of bytes and reading them back.
#include "common/PackedRecord.h"

#include "common/Packed.h"

#include <cstdint>
#include <cstring>

namespace engine {

// Flattens records into bytes and rebuilds them, using the machine's own number layout. A list of
// values is a 32-bit count followed by the values, each with a type byte first; a record is its
// key, its values and its tooLarge list in that order. packRecord measures with packedSize, grows
// the string once and lets packValues fill it, so the two must agree on every type. The readers
// return the position after what they read, which is how consecutive items are chained.
std::size_t packedSize(const std::vector<Value> &values)
{
    // The count plus one type byte for each value. An Integer, a Null and the text "abc" take 4 +
    // 3, then 8, nothing, and 4 + 3: 22 bytes.
    std::size_t size = sizeof(std::uint32_t) + values.size();
    for (const Value &value : values) {
        if (value.type == Value::Type::Text || value.type == Value::Type::Blob)
            size += sizeof(std::uint32_t) + value.bytes.size();
        else if (value.type != Value::Type::Null)
            size += sizeof(std::int64_t);
    }
    return size;
}

char *packValues(char *at, const std::vector<Value> &values)
{
    pack(at, std::uint32_t(values.size()));
    for (const Value &value : values) {
        *at++ = char(value.type);
        switch (value.type) {
        case Value::Type::Null:
            break;
        case Value::Type::Integer:
            pack(at, value.integer);
            break;
        case Value::Type::Float:
            pack(at, value.real);
            break;
        case Value::Type::Text:
        case Value::Type::Blob:
            pack(at, std::uint32_t(value.bytes.size()));
            std::memcpy(at, value.bytes.data(), value.bytes.size());
            at += value.bytes.size();
            break;
        }
    }
    return at;
}

const char *unpackValue(const char *at, Value &value)
{
    value.type = Value::Type(*at++);
    switch (value.type) {
    case Value::Type::Null:
        // The caller may reuse a Value, so bytes left from an earlier text are dropped.
        value.bytes.clear();
        break;
    case Value::Type::Integer:
        value.integer = unpack<std::int64_t>(at);
        break;
    case Value::Type::Float:
        value.real = unpack<double>(at);
        break;
    case Value::Type::Text:
    case Value::Type::Blob: {
        const auto size = unpack<std::uint32_t>(at);
        value.bytes.assign(at, size);
        at += size;
        break;
    }
    }
    return at;
}

const char *skipValue(const char *at)
{
    const auto type = Value::Type(*at++);
    // Integer and Float both occupy eight bytes, so one step serves both.
    if (type == Value::Type::Integer || type == Value::Type::Float)
        return at + sizeof(std::int64_t);
    if (type == Value::Type::Text || type == Value::Type::Blob) {
        const auto size = unpack<std::uint32_t>(at);
        return at + size;
    }
    return at;
}

const char *unpackValues(const char *at, std::vector<Value> &values)
{
    // The count must be read before any value, as it decides how many follow.
    values.resize(unpack<std::uint32_t>(at));
    for (Value &value : values)
        at = unpackValue(at, value);
    return at;
}

void packRecord(std::string &out, const Record &record)
{
    // The record is appended after what out already holds. Resizing may move the buffer, so the
    // write pointer is taken only afterwards, from this offset.
    const std::size_t from = out.size();
    out.resize(from + packedSize(record.key) + packedSize(record.values) + sizeof(std::uint32_t)
               + record.tooLarge.size() * sizeof(int));
    char *at = packValues(out.data() + from, record.key);
    at = packValues(at, record.values);
    pack(at, std::uint32_t(record.tooLarge.size()));
    for (const int field : record.tooLarge)
        pack(at, field);
}

const char *unpackRecord(const char *at, Record &record)
{
    // The parts must be read in the order packRecord wrote them, since nothing in the bytes marks
    // where one begins.
    at = unpackValues(at, record.key);
    at = unpackValues(at, record.values);
    record.tooLarge.resize(unpack<std::uint32_t>(at));
    for (int &field : record.tooLarge)
        field = unpack<int>(at);
    return at;
}

} // namespace engine
