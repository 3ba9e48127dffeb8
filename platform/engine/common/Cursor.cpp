#include "common/Cursor.h"

#include "common/EngineError.h"

namespace engine {

void Cursor::throwUnwritten(const Record &original, Write write, bool mayBeOwn)
{
    const std::optional<Record> now = reread(original);
    if (!now)
        throw EngineError(RecordDeletedCode, problem::RecordDeleted{});
    if (now->values != original.values && mayBeOwn)
        throw EngineError(RecordChangedCode, problem::RecordChangedUnanswered{});
    if (now->values != original.values)
        throw EngineError(RecordChangedCode, problem::RecordChanged{});
    if (write == Write::Update)
        throw EngineError(RecordIgnoredCode, problem::UpdateIgnored{});
    throw EngineError(RecordIgnoredCode, problem::DeleteIgnored{});
}

} // namespace engine
