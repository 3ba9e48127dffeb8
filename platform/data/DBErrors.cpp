// Translation of the engine's exceptions into the data layer's.
#include "DBErrors.h"

#include "EngineError.h"

void rethrowEngineError()
{
    try {
        throw;
    } catch (const engine::EngineError &error) {
        throw EDBEngineError(error.code(), QString::fromStdString(error.what()),
                             QString::fromStdString(error.statement()));
    } catch (const engine::StartError &error) {
        // Not an engine error: the engine never ran.
        throw EDatabaseError(QString::fromStdString(error.what()));
    } catch (const std::bad_alloc &) {
        throw EDatabaseError(QStringLiteral("Nicht genügend Speicher"));
    }
}
