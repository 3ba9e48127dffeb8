// Databases: the engine's server databases and password list, in the data layer's terms.
#include "Databases.h"

#include "DBErrors.h"

#include "Backend.h"
#include "ServerConnection.h"

std::optional<QStringList> ServerTableFiles(const QString &directory)
{
    return engineCall([&]() -> std::optional<QStringList> {
        const auto files = engine::serverTableFilesIn(directory.toStdString());
        if (!files)
            return std::nullopt;
        QStringList names;
        for (const std::string &file : *files)
            names << QString::fromStdString(file);
        return names;
    });
}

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

void SetPasswordPrompt(std::function<bool(const QString &directory, bool refused)> prompt)
{
    if (!prompt) {
        engine::passwords::setPrompt(nullptr);
        return;
    }
    engine::passwords::setPrompt(
        [prompt](const std::string &directory, bool refused) {
            const EngineWaitPause pause;
            return prompt(QString::fromStdString(directory), refused);
        });
}
