// The exception classes that every layer above the engine raises and the application's exception
// handler tells apart: Exception carries the message a person reads, EAbort is the silent abort
// that the handler never shows.
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>

class Exception : public std::exception
{
public:
    explicit Exception(const QString &message);

    const QString &Message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

class EAbort : public Exception
{
public:
    EAbort();
};

// Ends the current event handler without a box.
[[noreturn]] void Abort();

// Where an error of work done between events goes (a query's result read in slices): the
// application's exception handler once one is there, else nowhere.
void SetBackgroundErrorHandler(std::function<void(std::exception_ptr)> handler);
void HandleBackgroundError(std::exception_ptr error);
