// ResultCursor: moving through a result's numbered rows, and refusing every change.
#include "common/ResultCursor.h"

#include "common/EngineError.h"
#include "common/Paths.h"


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

std::optional<Record> ResultCursor::prior(const Record &from)
{
    return forwardOnly() ? std::nullopt : row(from.key[0].integer - 1);
}

std::optional<Record> ResultCursor::reread(const Record &record)
{
    return forwardOnly() ? std::optional<Record>(record) : row(record.key[0].integer);
}

bool ResultCursor::step(Record &record, int direction)
{
    if (record.key.empty())
        return false;
    // readRow changes record only where it finds the row.
    return readRow(record.key[0].integer + direction, record);
}

Record ResultCursor::insert(const std::vector<Value> &, const std::vector<bool> &)
{
    throw EngineError(ReadOnlyCode, Problem::ResultReadOnly);
}

Record ResultCursor::update(const Record &, const std::vector<Value> &)
{
    throw EngineError(ReadOnlyCode, Problem::ResultReadOnly);
}

void ResultCursor::remove(const Record &)
{
    throw EngineError(ReadOnlyCode, Problem::ResultReadOnly);
}

} // namespace engine
