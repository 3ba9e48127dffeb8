// Exception and EAbort: the base of every error that reaches the application's exception handler.
#include "Exceptions.h"

Exception::Exception(const QString &message)
    : m_message(message)
    , m_utf8(message.toUtf8())
{
}

EAbort::EAbort()
    : Exception(QStringLiteral("Vorgang abgebrochen"))
{
}

void Abort()
{
    throw EAbort();
}

namespace {

std::function<void(std::exception_ptr)> &backgroundHandler()
{
    static std::function<void(std::exception_ptr)> handler;
    return handler;
}

} // namespace

void SetBackgroundErrorHandler(std::function<void(std::exception_ptr)> handler)
{
    backgroundHandler() = std::move(handler);
}

void HandleBackgroundError(std::exception_ptr error)
{
    if (backgroundHandler())
        backgroundHandler()(error);
}
