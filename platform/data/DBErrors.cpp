// Translation of the engine's exceptions into the data layer's.
#include "DBErrors.h"

#include "EngineError.h"

#include <QRegularExpression>

#include <vector>

namespace {

// The engine's common English messages in German, with the engine's own text after it, so that a
// person can read the box and a developer can still search for the original.
QString readable(const QString &message)
{
    struct Rendering
    {
        const char *pattern;
        const char *german; // %1: the pattern's first capture
    };
    static const Rendering renderings[] = {
        {"^no such table: (.+)$", "Die Tabelle '%1' gibt es nicht"},
        {"^no such column: (.+)$", "Die Spalte '%1' gibt es nicht"},
        {"^near \"(.*)\": syntax error$", "Syntaxfehler bei \"%1\""},
        {"^incomplete input$", "Die Anweisung ist unvollständig"},
        {"^database is locked$", "Die Datei ist von einem anderen Programm gesperrt"},
        {"^database or disk is full$", "Der Datenträger ist voll"},
        {"^attempt to write a readonly database$", "Die Datei ist schreibgeschützt"},
        {"^file is not a database$", "Die Datei ist keine Datenbank"},
        {"^database disk image is malformed$", "Die Datei ist beschädigt"},
        {"^string or blob too big$", "Ein Wert ist zu groß"},
        {"^UNIQUE constraint failed: (.+)$", "Der Wert ist in '%1' schon vorhanden"},
        {"^PRIMARY KEY constraint failed: (.+)$", "Der Schlüssel ist in '%1' schon vorhanden"},
        {"^NOT NULL constraint failed: (.+)$", "Das Feld '%1' muss einen Wert haben"},
        {"^CHECK constraint failed: (.+)$", "Die Prüfregel '%1' der Tabelle ist verletzt"},
        {"^FOREIGN KEY constraint failed$", "Ein Verweis auf einen anderen Datensatz geht ins Leere"},
        {"^interrupted$", "Abgebrochen"},
    };
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> compiled;
        for (const Rendering &rendering : renderings)
            compiled.emplace_back(QLatin1String(rendering.pattern));
        return compiled;
    }();
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        const Rendering &rendering = renderings[i];
        const QRegularExpressionMatch match = patterns[i].match(message);
        if (!match.hasMatch())
            continue;
        QString german = QString::fromUtf8(rendering.german);
        if (match.lastCapturedIndex() >= 1)
            german = german.arg(match.captured(1));
        return german + QStringLiteral(" (") + message + QLatin1Char(')');
    }
    return message;
}

} // namespace

void rethrowEngineError()
{
    try {
        throw;
    } catch (const engine::EngineError &error) {
        throw EDBEngineError(error.code(), readable(QString::fromStdString(error.what())),
                             QString::fromStdString(error.statement()));
    } catch (const engine::StartError &error) {
        // Not an engine error: the engine never ran.
        throw EDatabaseError(QString::fromStdString(error.what()));
    } catch (const std::bad_alloc &) {
        throw EDatabaseError(QStringLiteral("Nicht genügend Speicher"));
    }
}
