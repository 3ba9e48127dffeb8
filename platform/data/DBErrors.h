// The data layer's error classes: EDatabaseError for its own checks (German texts), and
// EDBEngineError, a descendant, for every failure the engine reports, with the engine's message
// and code. engineCall() turns the engine's exceptions into these.
#pragma once

#include "Exceptions.h"
#include "Waits.h"

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace engine {
class EngineError;
}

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
// Throws what the engine said of work that it did all the same (a commit no standby confirmed)
// as the data layer's error, for the box.
[[noreturn]] void throwEngineWarning(const engine::EngineError &warning);

// Runs one call of the engine on the engine's thread, waiting for it as Waits.h says: its failures
// as the data layer's errors, a call that the person stopped as EAbort. A call inside a call (on
// the engine's thread already) runs where it is, and one whose outer call was given up ends
// with EAbort when it returns, before the outer call reads on.
template <class Action>
auto engineCall(Action &&action) -> decltype(action())
{
    using Result = decltype(action());
    if (OnEngineThread()) {
        try {
            if constexpr (std::is_void_v<Result>) {
                std::forward<Action>(action)();
                if (EngineWorkAbandoned())
                    throw EAbort();
                return;
            } else {
                Result result = std::forward<Action>(action)();
                if (EngineWorkAbandoned())
                    throw EAbort();
                return result;
            }
        } catch (const Exception &) {
            throw;
        } catch (...) {
            rethrowEngineError();
        }
    }
    // The action is kept with the work: a call given up still runs it after this returns.
    class Call : public EngineWork
    {
    public:
        explicit Call(std::decay_t<Action> action) : m_action(std::move(action)) {}
        void run() noexcept override
        {
            try {
                if constexpr (std::is_void_v<Result>)
                    m_action();
                else
                    m_result.emplace(m_action());
            } catch (...) {
                m_error = std::current_exception();
            }
        }
        Result take()
        {
            if (m_error) {
                try {
                    std::rethrow_exception(m_error);
                } catch (const Exception &) {
                    throw;
                } catch (...) {
                    rethrowEngineError();
                }
            }
            if constexpr (!std::is_void_v<Result>)
                return std::move(*m_result);
        }

    private:
        std::decay_t<Action> m_action;
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> m_result{};
        std::exception_ptr m_error;
    };
    auto call = std::make_shared<Call>(std::forward<Action>(action));
    RunOnEngine(call);
    return call->take();
}
