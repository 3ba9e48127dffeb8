#include "common/Cursor.h"

#include "common/EngineError.h"

namespace engine {

void Cursor::throwUnwritten(const Record &original, Write write)
{
    const std::optional<Record> now = reread(original);
    if (!now)
        throw EngineError(RecordDeletedCode, Problem::RecordDeleted);
    if (now->values != original.values)
        throw EngineError(RecordChangedCode, Problem::RecordChanged);
    throw EngineError(RecordIgnoredCode, write == Write::Update ? Problem::UpdateIgnored : Problem::DeleteIgnored);
}

} // namespace engine
