/*
 * Appends a stepped record to a read-ahead batch in packed form, and rereads a record whose write
 * changed no row to choose the error that explains it.
 */
#include "common/Cursor.h"

#include "common/EngineError.h"
#include "common/PackedRecord.h"

namespace engine {

bool Cursor::stepPacked(Record &record, std::string &packed)
{
    if (!step(record, 1))
        return false;
    packRecord(packed, record);
    return true;
}

void Cursor::throwUnwritten(const Record &original, Write write, bool mayBeOwn)
{
    const std::optional<Record> now = reread(original);
    if (!now)
        throw EngineError(RecordDeletedCode, problem::RecordDeleted{});
    // Must come before the plain comparison below, which holds for the same records and would
    // blame another program outright.
    if (now->values != original.values && mayBeOwn)
        throw EngineError(RecordChangedCode, problem::RecordChangedUnanswered{});
    if (now->values != original.values)
        throw EngineError(RecordChangedCode, problem::RecordChanged{});
    if (write == Write::Update)
        throw EngineError(RecordIgnoredCode, problem::UpdateIgnored{});
    throw EngineError(RecordIgnoredCode, problem::DeleteIgnored{});
}

} // namespace engine
