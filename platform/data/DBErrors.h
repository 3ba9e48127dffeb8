// The data layer's error classes: EDatabaseError for its own checks (German texts), and
// EDBEngineError, a descendant, for every failure the engine reports, with the engine's message
// and code. engineCall() turns the engine's exceptions into these.
#pragma once

#include "Exceptions.h"
#include "Waits.h"

#include <utility>

class EDatabaseError : public Exception
{
public:
    using Exception::Exception;
};

class EDBEngineError : public EDatabaseError
{
public:
    EDBEngineError(int errorCode, const QString &message, const QString &statement = {})
        : EDatabaseError(message), m_errorCode(errorCode), m_statement(statement)
    {
    }

    int ErrorCode() const { return m_errorCode; }
    const QString &Statement() const { return m_statement; }

private:
    int m_errorCode;
    QString m_statement;
};

// Rethrows the engine failure being handled as the data layer's error; EAbort where the person
// stopped the call.
[[noreturn]] void rethrowEngineError();

// Runs one call of the engine: marked as one wait (see Waits.h), its failures as the data layer's
// errors, a call that the person stopped as EAbort.
template <class Action>
auto engineCall(Action &&action) -> decltype(action())
{
    const EngineCallScope scope;
    try {
        return std::forward<Action>(action)();
    } catch (const Exception &) {
        throw;
    } catch (...) {
        rethrowEngineError();
    }
}
