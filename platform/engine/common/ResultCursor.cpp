// ResultCursor: moving through a result's numbered rows, and refusing every change.
#include "common/ResultCursor.h"

#include "common/EngineError.h"
#include "common/Packed.h"
#include "common/PackedRecord.h"
#include "common/Paths.h"

#include <cstdint>

namespace engine {

std::optional<Record> ResultCursor::row(std::int64_t index)
{
    Record record;
    if (!readRow(index, record))
        return std::nullopt;
    return record;
}

std::optional<Record> ResultCursor::readOnToEnd(const std::int64_t &read)
{
    std::optional<Record> last;
    for (Record record; readRow(read, record);)
        last = record;
    return last;
}

std::string ResultCursor::distinctName(std::set<std::string> &taken, const std::string &written)
{
    std::string name = written;
    for (int n = 1; taken.count(foldCase(name)); ++n)
        name = written + "_" + std::to_string(n);
    taken.insert(foldCase(name));
    return name;
}

std::int64_t ResultCursor::fetchedCount()
{
    if (m_forwardOnly)
        return m_read;
    if (const std::optional<std::int64_t> total = rowsAhead(false))
        return *total;
    return m_store->size();
}

std::optional<Record> ResultCursor::last()
{
    if (const std::optional<std::int64_t> total = rowsAhead(true))
        return row(*total - 1);
    if (m_forwardOnly)
        return readOnToEnd(m_read);
    fetchUpTo(INT64_MAX);
    return row(m_store->size() - 1);
}

std::int64_t ResultCursor::count()
{
    if (const std::optional<std::int64_t> total = rowsAhead(false))
        return *total;
    if (m_forwardOnly) {
        readOnToEnd(m_read);
        return m_read;
    }
    fetchUpTo(INT64_MAX);
    return m_store->size();
}

std::optional<Record> ResultCursor::prior(const Record &from)
{
    return m_forwardOnly ? std::nullopt : row(from.key[0].integer - 1);
}

std::optional<Record> ResultCursor::reread(const Record &record)
{
    return m_forwardOnly ? std::optional<Record>(record) : row(record.key[0].integer);
}

bool ResultCursor::step(Record &record, int direction)
{
    if (record.key.empty())
        return false;
    // readRow changes record only where it finds the row.
    return readRow(record.key[0].integer + direction, record);
}

bool ResultCursor::stepPacked(Record &record, std::string &packed)
{
    const std::int64_t index = record.key.empty() ? -1 : record.key[0].integer + 1;
    // The row read on next, or one already stored: copied from the store as it lies. Anything
    // else (a forward-only result, a row far ahead) as the result reads it.
    if (m_forwardOnly || index < 0 || index > m_store->size() || !fetchUpTo(index))
        return Cursor::stepPacked(record, packed);
    record.key[0].type = Value::Type::Integer;
    record.key[0].integer = index;
    // The record as PackedRecord.h packs it, around the row as it lies: the key (one integer)
    // and the count of values before it, the count of values too large (none) after it. Appended,
    // not resized into: a resize clears the bytes first.
    char head[sizeof(std::uint32_t) + 1 + sizeof(std::int64_t) + sizeof(std::uint32_t)];
    char *at = head;
    pack(at, std::uint32_t(1));
    *at++ = char(Value::Type::Integer);
    pack(at, std::int64_t(index));
    pack(at, std::uint32_t(m_store->columns()));
    const std::string_view row = m_store->packedRow(index);
    const std::uint32_t noneTooLarge = 0;
    packed.append(head, sizeof head);
    packed.append(row.data(), row.size());
    packed.append(reinterpret_cast<const char *>(&noneTooLarge), sizeof noneTooLarge);
    return true;
}

Record ResultCursor::insert(const std::vector<Value> &, const std::vector<bool> &)
{
    throw EngineError(ReadOnlyCode, problem::ResultReadOnly{});
}

Record ResultCursor::update(const Record &, const std::vector<Value> &)
{
    throw EngineError(ReadOnlyCode, problem::ResultReadOnly{});
}

void ResultCursor::remove(const Record &)
{
    throw EngineError(ReadOnlyCode, problem::ResultReadOnly{});
}

} // namespace engine
