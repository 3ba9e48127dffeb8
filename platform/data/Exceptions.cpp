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
