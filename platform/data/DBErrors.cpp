// Translation of the engine's exceptions into the data layer's, with the German texts of the
// engine's problems.
#include "DBErrors.h"

#include "common/Paths.h"
#include "common/Wait.h"
#include "ProblemText.h"

#include <QRegularExpression>

#include <cctype>
#include <vector>

namespace {

QString filledIn(const QString &text, const QStringList &args);

// How a message names a table file that the engine knows by its native path: by its drive letter
// where it lies on a mapped drive, as the windows name it, and natively after that.
QString namedFile(const QString &native)
{
    for (char letter : engine::mappedDrives()) {
        const QString root = QString::fromStdString(engine::driveRoot(letter));
        if (root.isEmpty() || !native.startsWith(root + QLatin1Char('/')))
            continue;
        QString rest = native.mid(root.size());
        rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
        return QLatin1Char('\'') + QChar::fromLatin1(char(std::tolower(letter))) + QLatin1Char(':') + rest
               + QStringLiteral("' (") + native + QLatin1Char(')');
    }
    return QLatin1Char('\'') + native + QLatin1Char('\'');
}

// The engine's common English messages in German, with the engine's own text after it, so that a
// person can read the box and a developer can still search for the original. file, where given,
// is the table file that the message is about, named as namedFile() names it.
QString readable(const QString &message, const QString &file = {})
{
    struct Rendering
    {
        const char *pattern;
        const char *german;     // %1, %2, %3: the pattern's captures
        const char *aboutFile;  // the same, naming the file (%F), where the message is about one
    };
    static const Rendering renderings[] = {
        {"^no such table: (.+)$", "Die Tabelle '%1' gibt es nicht", nullptr},
        {"^no such column: (.+)$", "Die Spalte '%1' gibt es nicht", nullptr},
        {"^table (.+) already exists$", "Die Tabelle %1 gibt es schon", nullptr},
        {"^near \"(.*)\": syntax error$", "Syntaxfehler bei \"%1\"", nullptr},
        {"^incomplete input$", "Die Anweisung ist unvollständig", nullptr},
        {"^database is locked$", "Die Datei ist von einem anderen Programm gesperrt",
         "Die Datei %F ist von einem anderen Programm gesperrt"},
        {"^database or disk is full$", "Der Datenträger ist voll", "Der Datenträger der Datei %F ist voll"},
        {"^attempt to write a readonly database$", "Die Datei ist schreibgeschützt", "Die Datei %F ist schreibgeschützt"},
        {"^file is not a database$", "Die Datei ist keine Datenbank", "Die Datei %F ist keine Datenbank"},
        {"^database disk image is malformed$", "Die Datei ist beschädigt", "Die Datei %F ist beschädigt"},
        {"^unable to open database( file)?$", "Die Datei kann nicht geöffnet werden", "Die Datei %F kann nicht geöffnet werden"},
        {"^disk I/O error$", "Fehler beim Lesen oder Schreiben der Datei",
         "Fehler beim Lesen oder Schreiben der Datei %F"},
        {"^unsupported file format$", "Die Datei hat ein Format, das dieses Programm nicht kennt",
         "Die Datei %F hat ein Format, das dieses Programm nicht kennt"},
        {"^attached databases must use the same text encoding as main database$",
         "Die Datei speichert ihre Texte in einer Kodierung, die dieses Programm nicht liest",
         "Die Datei %F speichert ihre Texte in einer Kodierung, die dieses Programm nicht liest"},
        {"^string or blob too big$", "Ein Wert ist zu groß", nullptr},
        {"^UNIQUE constraint failed: (.+)$", "Der Wert ist in '%1' schon vorhanden", nullptr},
        {"^PRIMARY KEY constraint failed: (.+)$", "Der Schlüssel ist in '%1' schon vorhanden", nullptr},
        {"^NOT NULL constraint failed: (.+)$", "Das Feld '%1' muss einen Wert haben", nullptr},
        {"^CHECK constraint failed: (.+)$", "Die Prüfregel '%1' der Tabelle ist verletzt", nullptr},
        {"^FOREIGN KEY constraint failed$", "Ein Verweis auf einen anderen Datensatz geht ins Leere", nullptr},
        {"^interrupted$", "Abgebrochen", nullptr},
        {"^table (.+) has ([0-9]+) columns but ([0-9]+) values were supplied$",
         "Die Tabelle '%1' hat %2 Spalten, angegeben sind %3 Werte", nullptr},
        {"^([0-9]+) values for ([0-9]+) columns$", "%1 Werte für %2 Spalten", nullptr},
        {"^integer overflow$", "Ganzzahlüberlauf", nullptr},
        {"^malformed JSON$", "Ungültiges JSON", nullptr},
        {"^too many attached databases - max ([0-9]+)$", "Es können höchstens %1 Tabellendateien zugleich geöffnet sein",
         nullptr},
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
        const bool naming = !file.isEmpty() && rendering.aboutFile;
        if (naming) {
            // The forms that name the file take nothing from the message but the file.
            return QString::fromUtf8(rendering.aboutFile).replace(QLatin1String("%F"), file) + QStringLiteral(" (")
                   + message + QLatin1Char(')');
        }
        QStringList captured;
        for (int capture = 1; capture <= match.lastCapturedIndex(); ++capture)
            captured << match.captured(capture);
        // A message without a form naming a file is not about one (too many files attached).
        return filledIn(QString::fromUtf8(rendering.german), captured) + QStringLiteral(" (") + message
               + QLatin1Char(')');
    }
    // SQLite's words for what it found wrong with the file.
    if (!file.isEmpty())
        return message + QStringLiteral(" (Datei ") + file + QLatin1Char(')');
    return message;
}

// A server's refusal in German, by its SQLSTATE, with the server's own message after it. named is
// the column, constraint or table that the server names, where it names one.
QString serverText(const QString &state, const QString &message, const QString &named)
{
    struct Rendering
    {
        const char *state; // a whole SQLSTATE, or its class of two characters
        const char *german;
    };
    static const Rendering renderings[] = {
        {"23505", "Der Wert ist in '%1' schon vorhanden"},
        {"23502", "Das Feld '%1' muss einen Wert haben"},
        {"23514", "Die Prüfregel '%1' der Tabelle ist verletzt"},
        {"23503", "Ein Verweis auf einen anderen Datensatz geht ins Leere"},
        {"42501", "Keine Berechtigung für diese Aktion auf dem Datenbankserver"},
        {"25006", "Der Datenbankserver nimmt keine Änderungen an; er kann nur gelesen werden"},
        {"42P01", "Die Tabelle gibt es nicht"},
        {"42703", "Die Spalte gibt es nicht"},
        {"42601", "Syntaxfehler"},
        {"57014", "Abgebrochen"},
        {"22001", "Ein Text ist zu lang für sein Feld"},
        {"22003", "Ein Zahlenwert liegt außerhalb des erlaubten Bereichs"},
        {"40001", "Die Aktion ist mit der eines anderen Benutzers zusammengestoßen; bitte wiederholen"},
        {"40P01", "Die Aktion ist mit der eines anderen Benutzers zusammengestoßen; bitte wiederholen"},
        {"55P03", "Der Datensatz oder die Tabelle ist von einem anderen Benutzer gesperrt"},
        {"53", "Dem Datenbankserver fehlen Mittel (Speicher, Platte oder Verbindungen)"},
        {"22", "Ein Wert passt nicht zu seinem Feld"},
        {"42", "Die Anweisung ist fehlerhaft oder nicht erlaubt"},
    };
    for (const Rendering &rendering : renderings) {
        if (!state.startsWith(QLatin1String(rendering.state)))
            continue;
        QString german = QString::fromUtf8(rendering.german);
        if (german.contains(QLatin1String("%1")))
            german = german.arg(named);
        return german + QStringLiteral(" (") + message + QLatin1Char(')');
    }
    return QStringLiteral("Der Datenbankserver meldet: ") + message;
}

// The arguments of problem that name a directory or a file as the data set wrote it.
std::vector<int> pathArguments(engine::Problem problem)
{
    using engine::Problem;
    switch (problem) {
    case Problem::DirectoryMissing:
    case Problem::TableFileMissing:
    case Problem::Utf16File:
    case Problem::NoTableInFile:
    case Problem::SeveralTables:
    case Problem::FileReplaced:
    case Problem::FileExists:
    case Problem::FileNotMade:
    case Problem::TableFileNotMade: return {0};
    case Problem::TableMissing: return {1};
    default: return {};
    }
}

// The native path of a drive-letter path, or "" for a native one or an unmapped drive.
QString nativePath(const QString &path)
{
    const std::string written = path.toStdString();
    if (!engine::hasDriveLetter(written))
        return {};
    try {
        return QString::fromStdString(engine::resolvePath(written));
    } catch (...) {
        return {};
    }
}

// text with %1 to %9 replaced by args in one pass, so that an argument holding "%2" stays as it is.
QString filledIn(const QString &text, const QStringList &args)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1) >= QLatin1Char('1')
            && text.at(i + 1) <= QLatin1Char('9')) {
            const int index = text.at(i + 1).digitValue() - 1;
            if (index < args.size()) {
                result += args.at(index);
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

} // namespace

QString problemText(engine::Problem problem, const QStringList &args)
{
    using engine::Problem;
    const char *text = "%1";
    switch (problem) {
    case Problem::Sqlite: return readable(args.value(0));
    case Problem::SqliteFile: {
        // SQLite names the file itself in a few messages ("unable to open database: PATH"); the
        // German text names it already.
        QString message = args.value(0);
        message.remove(QStringLiteral(": ") + args.value(1));
        return readable(message, namedFile(args.value(1)));
    }
    case Problem::Server: return serverText(args.value(0), args.value(1), args.value(2));
    case Problem::DirectoryMissing: text = "Das Verzeichnis '%1' existiert nicht"; break;
    case Problem::TableMissing: text = "Die Tabelle '%1' existiert nicht im Verzeichnis '%2'"; break;
    case Problem::TableFileMissing: text = "Die Tabellendatei '%1' existiert nicht"; break;
    case Problem::DriveNotMapped: text = "Das Laufwerk %1: ist keinem Verzeichnis zugeordnet"; break;
    case Problem::Utf16File:
        text = "Die Tabellendatei '%1' speichert ihre Texte in UTF-16; gelesen werden nur Tabellendateien in UTF-8 "
               "(eine Kopie in UTF-8 macht jedes SQLite-Werkzeug)";
        break;
    case Problem::NoTableInFile: text = "Die Datei '%1' enthält keine Tabelle"; break;
    case Problem::SeveralTables: text = "Die Datei '%1' enthält mehrere Tabellen und keine namens '%2'"; break;
    case Problem::NoFields: text = "Die Tabelle '%1' hat keine Felder"; break;
    case Problem::NoKey: text = "Die Tabelle '%1' hat weder Rowid noch Primärschlüssel"; break;
    case Problem::FileReplaced:
        text = "Die Tabellendatei '%1' wurde ersetzt oder gelöscht, während sie geöffnet war; Aktualisieren öffnet "
               "sie neu";
        break;
    case Problem::RecordDropped:
        text = "Der Datensatz wurde nicht eingefügt: die Tabelle hat ihn verworfen (eine Regel der Tabelle ignoriert "
               "ihn)";
        break;
    case Problem::RecordMultiplied: text = "Der Datensatz wurde nicht eingefügt: mehr als eine Zeile wäre entstanden"; break;
    case Problem::InsertedRecordLost:
        text = "Der eingefügte Datensatz ist nicht mehr zu finden; er wurde nicht gespeichert";
        break;
    case Problem::UpdatedRecordLost:
        text = "Der geänderte Datensatz ist nicht mehr zu finden; die Änderung wurde nicht gespeichert";
        break;
    case Problem::RecordChanged:
        text = "Der Datensatz wurde inzwischen von einem anderen Benutzer geändert; nichts wurde überschrieben";
        break;
    case Problem::UpdateIgnored:
        text = "Die Änderung wurde nicht gespeichert: die Tabelle hat sie verworfen (eine Regel der Tabelle ignoriert sie)";
        break;
    case Problem::DeleteIgnored:
        text = "Der Datensatz wurde nicht gelöscht: die Tabelle hat das Löschen verworfen (eine Regel der Tabelle "
               "ignoriert es)";
        break;
    case Problem::RecordDeleted: text = "Der Datensatz wurde inzwischen von einem anderen Benutzer gelöscht"; break;
    case Problem::FieldReadOnly: text = "Das Feld '%1' kann nicht geändert werden"; break;
    case Problem::ValueTooLarge:
        text = "Der Wert des Feldes '%1' ist größer als 64 MiB; er wird hier nicht gezeigt und kann hier nicht geändert "
               "werden";
        break;
    case Problem::RecordTooLarge:
        text = "Der Datensatz kann hier nicht geändert werden: der Wert seines Feldes '%1' ist größer als 64 MiB";
        break;
    case Problem::NotAnInteger: text = "Kein ganzzahliger Wert für das Feld '%1'"; break;
    case Problem::OutOfRange: text = "%1 ist kein gültiger Wert für das Feld '%2'. Der erlaubte Bereich ist %3 bis %4"; break;
    case Problem::NotANumber: text = "Kein Zahlenwert für das Feld '%1'"; break;
    case Problem::NotText: text = "Kein Text für das Feld '%1'"; break;
    case Problem::TextTooLong: text = "Der Text ist zu lang für das Feld '%1' (höchstens %2 Zeichen)"; break;
    case Problem::NotADateOrTime: text = "'%1' ist kein gültiges Datum oder keine gültige Zeit für das Feld '%2'"; break;
    case Problem::NotBinary: text = "Keine Binärdaten für das Feld '%1'"; break;
    case Problem::EmptyStatement: text = "Die SQL-Anweisung ist leer"; break;
    case Problem::SeveralStatements: text = "Es kann nur eine SQL-Anweisung auf einmal ausgeführt werden"; break;
    case Problem::ParameterWithoutValue:
        text = "Der Parameter '%1' hat keinen Wert; Werte erhalten nur Parameter der Form :name";
        break;
    case Problem::ResultReadOnly: text = "Die Ergebnismenge einer Abfrage kann nicht geändert werden"; break;
    case Problem::ResultTooLarge:
        text = "Das Abfrageergebnis passt nicht in den temporären Speicher im Verzeichnis '%1' (%3); das Lesen "
               "wurde nach %2 Zeilen beendet, diese bleiben das Ergebnis";
        break;
    case Problem::ResultUnreadable:
        text = "Das Abfrageergebnis kann nicht aus dem temporären Speicher gelesen werden";
        break;
    case Problem::FileExists: text = "Die Datei '%1' gibt es schon"; break;
    case Problem::FileNotMade: text = "Die Datei '%1' kann nicht angelegt werden: %2"; break;
    case Problem::TableFileNotMade: text = "Die Tabellendatei '%1' kann nicht angelegt werden"; break;
    case Problem::AttachRefused:
        text = "Dateien werden beim Nennen in der Anweisung angebunden; ATTACH und DETACH sind hier nicht erlaubt";
        break;
    case Problem::TransactionRefused:
        text = "Jede Anweisung wird sofort festgeschrieben; Transaktionen und Sicherungspunkte sind hier nicht erlaubt";
        break;
    case Problem::PragmaRefused: text = "Das PRAGMA '%1' ist hier nicht erlaubt"; break;
    case Problem::DropTableRefused:
        text = "Die Tabelle '%1' einer Tabellendatei kann hier nicht gelöscht werden; löschen Sie die Datei";
        break;
    case Problem::TemporaryObjectRefused:
        text = "Temporäre und virtuelle Objekte sind hier nicht erlaubt; eine neue Tabelle wird mit "
               "CREATE TABLE \"name.db\" als Tabellendatei angelegt";
        break;
    case Problem::ObjectOutsideFileRefused:
        text = "Objekte außerhalb einer Tabellendatei sind hier nicht erlaubt; eine neue Tabelle wird mit "
               "CREATE TABLE \"name.db\" als Tabellendatei angelegt";
        break;
    case Problem::VacuumRefused: text = "VACUUM ist hier nicht erlaubt; eine Tabellendatei verdichtet jedes SQLite-Werkzeug"; break;
    case Problem::RenameRefused:
        text = "Die Tabelle einer Tabellendatei trägt den Namen der Datei und kann hier nicht umbenannt werden";
        break;
    case Problem::MapBadLine: text = "Die Datenbankliste '%1' ist in Zeile %2 nicht zu lesen"; break;
    case Problem::MapUnknownKey: text = "Die Datenbankliste '%1' nennt in Zeile %2 den unbekannten Eintrag '%3'"; break;
    case Problem::MapDirectoryTwice:
        text = "Die Datenbankliste '%1' nennt in Zeile %2 das Verzeichnis '%3' ein zweites Mal";
        break;
    case Problem::MapWithoutServer:
        text = "Die Datenbankliste '%1' gibt dem Verzeichnis '%3' in Zeile %2 keinen Server";
        break;
    case Problem::MapMissing:
        text = "Die Datenbankliste '%1', die DATBROWSER_DATABASES nennt, gibt es nicht";
        break;
    case Problem::ServerUnreachable:
        text = "Der Datenbankserver für das Verzeichnis '%1' ist nicht zu erreichen: %2";
        break;
    case Problem::ServerRefusedConnection:
        text = "Der Datenbankserver für das Verzeichnis '%1' hat die Verbindung abgelehnt: %2";
        break;
    case Problem::ServerWantsPassword:
        text = "Der Datenbankserver für das Verzeichnis '%1' verlangt ein Paßwort für den Benutzer '%2', und keines ist "
               "angegeben (in ~/.pgpass, PGPASSWORD oder der Angabe 'server' der Datenbankliste)";
        break;
    case Problem::ServerConnectionLost:
        text = "Die Verbindung zum Datenbankserver ist abgebrochen (%1); die nächste Aktion verbindet neu";
        break;
    case Problem::PasswordCancelled: text = "Ohne Paßwort kann die Datenbank im Verzeichnis '%1' nicht geöffnet werden"; break;
    case Problem::NoReadGrant: text = "Keine Berechtigung, die Tabelle '%1' zu lesen"; break;
    case Problem::SessionStatementRefused:
        text = "Die Anweisung %1 verändert die Verbindung selbst und ist hier nicht erlaubt";
        break;
    case Problem::MixedDatabases:
        text = "'%1' liegt in einer anderen Datenbank; eine Anweisung kann nur Tabellen einer Datenbank verbinden";
        break;
    }
    QString rendered = QString::fromUtf8(text);
    // A directory or file on a mapped drive is named natively too, after its drive-letter name:
    // the user looks for it in a file manager, where drive C: is a folder of the home.
    QStringList filled = args;
    int nativeMarker = 9;
    for (int index : pathArguments(problem)) {
        const QString native = nativePath(args.value(index));
        const QString quoted = QStringLiteral("'%") + QString::number(index + 1) + QLatin1Char('\'');
        if (native.isEmpty() || !rendered.contains(quoted))
            continue;
        rendered.replace(quoted, quoted + QStringLiteral(" (%") + QString::number(nativeMarker) + QLatin1Char(')'));
        while (filled.size() < nativeMarker)
            filled << QString();
        filled[nativeMarker - 1] = native;
        --nativeMarker;
    }
    return filledIn(rendered, filled);
}

void rethrowEngineError()
{
    if (engine::waitStopped())
        throw EAbort();
    try {
        throw;
    } catch (const engine::EngineError &error) {
        QStringList args;
        for (const std::string &arg : error.args())
            args << QString::fromStdString(arg);
        throw EDBEngineError(error.code(), problemText(error.problem(), args), QString::fromStdString(error.statement()));
    } catch (const engine::StartError &) {
        // Not an engine error: the engine never ran.
        throw EDatabaseError(QStringLiteral("Die Datenbank-Engine konnte nicht gestartet werden"));
    } catch (const std::bad_alloc &) {
        throw EDatabaseError(QStringLiteral("Nicht genügend Speicher"));
    }
}
