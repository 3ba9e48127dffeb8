// One event bound to a handler by name. It calls the window's handler slot with the sender and
// hands whatever the handler throws to the application's exception handler, so that no exception
// leaves a Qt slot.
#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QPointer>

class EventBinding : public QObject
{
    Q_OBJECT

public:
    EventBinding(QObject *sender, QObject *receiver, const QMetaMethod &handler);

public slots:
    void Fire();

private:
    QObject *m_sender;
    QPointer<QObject> m_receiver;
    QMetaMethod m_handler;
};
