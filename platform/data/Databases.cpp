// Databases: the engine's server databases and password list, in the data layer's terms.
#include "Databases.h"

#include "DBErrors.h"

#include "Backend.h"
#include "common/DatabaseMap.h"

// Goes through engineCall, so the map and the server are read on the engine's thread and failures
// arrive as EDBEngineError.
std::optional<QStringList> ServerTableFiles(const QString &directory)
{
    return engineCall([&]() -> std::optional<QStringList> {
        const auto files = engine::serverTableFilesIn(directory.toStdString());
        // No value and an empty list differ: a server directory without tables still yields a
        // list, with nothing in it.
        if (!files)
            return std::nullopt;
        QStringList names;
        for (const std::string &file : *files)
            names << QString::fromStdString(file);
        return names;
    });
}

// Only the map is looked up, but reading it can fail too, hence engineCall.
bool OnAServer(const QString &directory)
{
    return engineCall([&] { return engine::DatabaseMap::current().serverFor(directory.toStdString()).has_value(); });
}

// Called directly, not through engineCall: the prompt adds passwords while the engine's thread is
// still waiting for its answer.
void AddPassword(const QString &password)
{
    engine::passwords::add(password.toStdString());
}

void RemovePassword(const QString &password)
{
    engine::passwords::remove(password.toStdString());
}

void RemoveAllPasswords()
{
    engine::passwords::clear();
}

// The handler keeps its own copy of prompt, because the engine calls it long after this function
// has returned.
void SetPasswordPrompt(std::function<bool(const TPasswordRequest &request)> prompt)
{
    // An empty prompt must not be wrapped: the lambda would count as set, and calling it would
    // throw std::bad_function_call.
    if (!prompt) {
        engine::passwords::setPrompt(nullptr);
        return;
    }
    // The engine asks from its own thread; the dialog comes on the windows' thread that waits.
    engine::passwords::setPrompt([prompt](const engine::passwords::Request &asked) {
        TPasswordRequest request;
        request.Directory = QString::fromStdString(asked.directory);
        request.Host = QString::fromStdString(asked.host);
        request.Port = QString::fromStdString(asked.port);
        request.Database = QString::fromStdString(asked.database);
        request.User = QString::fromStdString(asked.user);
        request.Refused = asked.refused;
        return AskWhileWaiting([&] { return prompt(request); });
    });
}
