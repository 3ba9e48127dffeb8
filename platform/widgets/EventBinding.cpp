// EventBinding: the guarded call from a component's event to its window's handler.
#include "EventBinding.h"

#include "TApplication.h"

EventBinding::EventBinding(QObject *sender, QObject *receiver, const QMetaMethod &handler)
    : QObject(sender)
    , m_sender(sender)
    , m_receiver(receiver)
    , m_handler(handler)
{
}

void EventBinding::Fire()
{
    if (!m_receiver)
        return;
    guarded([this] {
        if (m_handler.parameterCount() == 0)
            m_handler.invoke(m_receiver, Qt::DirectConnection);
        else
            m_handler.invoke(m_receiver, Qt::DirectConnection, Q_ARG(QObject *, m_sender));
    });
}
