// Translation of the engine's exceptions into the data layer's, with the German texts of the
// engine's problems.
#include "DBErrors.h"

#include "common/Paths.h"
#include "common/SqlText.h"
#include "common/Wait.h"
#include "ProblemText.h"

#include <QRegularExpression>

#include <cctype>
#include <vector>

namespace {

// Declared ahead of its definition because readable() fills its German texts with it.
QString filledIn(const QString &text, const QStringList &args);

// How a message names a table file that the engine knows by its native path: by its drive letter
// where it lies on a mapped drive, as the windows name it, and natively after that.
QString namedFile(const QString &native)
{
    // The first drive whose root holds the file decides the letter. With a root of /data/c, the
    // file /data/c/tab/namen.db becomes 'c:\tab\namen.db' (/data/c/tab/namen.db).
    for (char letter : engine::mappedDrives()) {
        const QString root = QString::fromStdString(engine::driveRoot(letter));
        // The slash after the root makes the comparison end at a whole directory name: a root of
        // /data/c must not claim /data/c2/namen.db. An empty root is skipped because with the
        // slash it would match each absolute path.
        if (root.isEmpty() || !native.startsWith(root + QLatin1Char('/')))
            continue;
        // The rest keeps its leading slash, which turns into the backslash after the colon in the
        // result.
        QString rest = native.mid(root.size());
        rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
        return QLatin1Char('\'') + QChar::fromLatin1(char(std::tolower(letter))) + QLatin1Char(':') + rest
               + QStringLiteral("' (") + native + QLatin1Char(')');
    }
    // A file outside the mapped drives has no drive-letter name, so the native path stands alone
    // in the quotes.
    return QLatin1Char('\'') + native + QLatin1Char('\'');
}

// The engine's common English messages in German, with the engine's own text after it, so that a
// person can read the box and a developer can still search for the original. file, where given,
// is the table file that the message is about, named as namedFile() names it.
QString readable(const QString &message, const QString &file = {})
{
    // One row of the translation table. The German texts are read as UTF-8, while the pattern is
    // read as Latin-1 and is best kept to ASCII.
    struct Rendering
    {
        // The patterns are anchored at both ends, so a row applies to a whole message and not to
        // one that merely contains the words. The groups in parentheses become %1, %2 and %3 in
        // their order.
        const char *pattern;
        const char *german;     // %1, %2, %3: the pattern's captures
        const char *aboutFile;  // the same, naming the file (%F), where the message is about one
    };
    // The first matching row wins, so a narrower pattern has to stand before a wider one that
    // covers it. The table is static, which also lets the lambda below use it without capturing
    // it.
    static const Rendering renderings[] = {
        {"^no such table: ?$", "Die Anweisung nennt keine Tabelle: zwischen den Anführungszeichen fehlt der Name",
         nullptr},
        {"^no such table: (.+)$", "Die Tabelle '%1' gibt es nicht", nullptr},
        {"^no such column: (.+)$", "Die Spalte '%1' gibt es nicht", nullptr},
        {"^unknown database (.+)$",
         "Die Datenbank '%1' gibt es nicht: eine Tabelle wird hier mit ihrer Datei genannt, etwa \"namen.db\"", nullptr},
        {"^ambiguous column name: (.+)$", "Der Spaltenname '%1' ist mehrdeutig: nennen Sie die Tabelle davor", nullptr},
        {"^SELECTs to the left and right of (.+) do not have the same number of result columns$",
         "Die Abfragen links und rechts von %1 liefern verschieden viele Spalten", nullptr},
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
    // Compiled once, at the first call, and kept for later ones. Entry i belongs to renderings[i],
    // so the vector must be filled in the table's order with no row left out.
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> compiled;
        for (const Rendering &rendering : renderings)
            compiled.emplace_back(QLatin1String(rendering.pattern));
        return compiled;
    }();
    // The index serves both lists, the compiled patterns and the table rows they came from.
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        const Rendering &rendering = renderings[i];
        const QRegularExpressionMatch match = patterns[i].match(message);
        if (!match.hasMatch())
            continue;
        // Both are needed for the form with %F: a caller that gave a file and a row that has such
        // a text. A UNIQUE failure in a known file still takes the general form, since its row has
        // nullptr there.
        const bool naming = !file.isEmpty() && rendering.aboutFile;
        if (naming) {
            // The forms that name the file take nothing from the message but the file.
            return QString::fromUtf8(rendering.aboutFile).replace(QLatin1String("%F"), file) + QStringLiteral(" (")
                   + message + QLatin1Char(')');
        }
        // Group 0 is the whole match, so the captures start at 1 and land at index 0 of the list,
        // where filledIn() looks for %1. From "table t has 3 columns but 2 values were supplied"
        // come t, 3 and 2, giving "Die Tabelle 't' hat 3 Spalten, angegeben sind 2 Werte".
        QStringList captured;
        // The bound is the last group that took part in the match. For "unable to open database"
        // the optional group is absent, the list stays empty, and the German text has no
        // placeholder that would miss it.
        for (int capture = 1; capture <= match.lastCapturedIndex(); ++capture)
            captured << match.captured(capture);
        // A message without a form naming a file is not about one (too many files attached).
        return filledIn(QString::fromUtf8(rendering.german), captured) + QStringLiteral(" (") + message
               + QLatin1Char(')');
    }
    // SQLite's words for what it found wrong with the file.
    if (!file.isEmpty())
        return message + QStringLiteral(" (Datei ") + file + QLatin1Char(')');
    // A message without a matching row and without a file passes through untranslated, so a new
    // wording of the engine still reaches the user.
    return message;
}

// A server's refusal in German, by its SQLSTATE, with the server's own message after it. named is
// the column, constraint or table that the server names, where it names one.
QString serverText(const QString &state, const QString &message, const QString &named)
{
    // Unlike the table in readable(), this one is keyed by the code and not by the wording, so the
    // language of the server's messages does not matter.
    struct Rendering
    {
        // Compared as a prefix of the reported state, which is why an entry of two characters
        // covers its whole class.
        const char *state; // a whole SQLSTATE, or its class of two characters
        const char *german;
    };
    // Whole states must stand before their class, because the first hit ends the search. 22001
    // gets the text about a string that is too long, while another state beginning with 22 falls
    // through to "Ein Wert passt nicht zu seinem Feld". Moving "22" to the top would hide 22001
    // and 22003.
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
        // An empty state begins with none of the entries and so ends in the general sentence after
        // the loop.
        if (!state.startsWith(QLatin1String(rendering.state)))
            continue;
        QString german = QString::fromUtf8(rendering.german);
        // QString::arg() prints a warning when the text has no placeholder, and several of these
        // texts have none.
        if (german.contains(QLatin1String("%1")))
            german = german.arg(named);
        // The server's message is joined on after arg() has run, so a "%1" inside it is left as it
        // is.
        return german + QStringLiteral(" (") + message + QLatin1Char(')');
    }
    // This is reached for states with neither an entry of their own nor one for their class. Class
    // 23 has no general entry, so an integrity failure outside the four listed ones lands here.
    return QStringLiteral("Der Datenbankserver meldet: ") + message;
}

// The native path of a drive-letter path, or "" for a native one or an unmapped drive.
QString nativePath(const QString &path)
{
    const std::string written = path.toStdString();
    // Checked first so that a path without a drive letter is not resolved at all. The empty result
    // tells path() that there is no second name to show.
    if (!engine::hasDriveLetter(written))
        return {};
    // This runs while the text of another error is being put together. An exception leaving here
    // would take the place of the problem that is being reported, so any failure only costs the
    // native path in the message.
    try {
        return QString::fromStdString(engine::resolvePath(written));
    } catch (...) {
        return {};
    }
}

// text with %1 to %9 replaced by args in one pass, so that an argument holding "%2" stays as it is.
QString filledIn(const QString &text, const QStringList &args)
{
    // The output is built separately and never scanned again, which keeps inserted text from being
    // taken for a placeholder. With the value "%2" and the field "geb", the text "'%1' ... Feld
    // '%2'" becomes "'%2' ... Feld 'geb'"; chained calls of arg() would have put geb in both
    // places.
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The length test comes before the look at the next character, so a percent sign at the
        // end of the text is copied as it is. Only one digit is read: "%10" means %1 followed by a
        // zero.
        if (c == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1) >= QLatin1Char('1')
            && text.at(i + 1) <= QLatin1Char('9')) {
            const int index = text.at(i + 1).digitValue() - 1;
            // A placeholder without an argument stays visible in the result, for instance "%3"
            // when two arguments were given.
            if (index < args.size()) {
                result += args.at(index);
                // Skips the digit; the loop's own step then moves past it, so both characters of
                // the placeholder are consumed.
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

} // namespace

namespace {

// The engine's strings are read as UTF-8. Numbers such as lines, rows and limits reach the texts
// below through this function too, because the problems carry them already written out as strings.
QString plain(const std::string &text)
{
    return QString::fromStdString(text);
}

// A directory or file as the data set or the statement wrote it, in quotes; where it lies on a
// mapped drive, natively too, after it: the user looks for it in a file manager, where drive C: is
// a folder of the home.
QString path(const std::string &written)
{
    // The quotes are part of the result, so a text that takes a path() argument writes its
    // placeholder bare, whereas one that takes plain() puts '%1' in quotes itself. Mixing the two
    // up gives doubled or absent quotes.
    const QString text = plain(written);
    const QString native = nativePath(text);
    const QString quoted = QLatin1Char('\'') + text + QLatin1Char('\'');
    return native.isEmpty() ? quoted : quoted + QStringLiteral(" (") + native + QLatin1Char(')');
}

// The texts hold umlauts and other characters beyond ASCII, so they are decoded as UTF-8 before
// filling. Arguments are matched by number and not by their place in the sentence, so a text may
// use them in another order or more than once.
QString said(const char *text, const QStringList &args = {})
{
    return filledIn(QString::fromUtf8(text), args);
}

// Each problem in words, from its named arguments.
struct Words
{
    // No file is known for this kind, so readable() uses its general forms.
    QString operator()(const engine::problem::Sqlite &p) const { return readable(plain(p.message)); }

    QString operator()(const engine::problem::SqliteFile &p) const
    {
        // SQLite names the file itself in a few messages ("unable to open database: PATH"); the
        // German text names it already.
        QString message = plain(p.message);
        // The path has to go before the lookup, because the patterns are anchored. "unable to open
        // database: /d/x.db" with the file /d/x.db shrinks to "unable to open database", which
        // matches; with the path still there, it would not.
        message.remove(QStringLiteral(": ") + plain(p.file));
        // The removal above compares with the native path as SQLite wrote it, while the user is
        // shown the drive-letter form from namedFile().
        return readable(message, namedFile(plain(p.file)));
    }

    QString operator()(const engine::problem::Server &p) const
    {
        // The server's error fields go on unchanged; serverText() picks the German sentence from
        // the state and uses the name only where that sentence has a place for it.
        return serverText(plain(p.state), plain(p.message), plain(p.named));
    }

    QString operator()(const engine::problem::DirectoryMissing &p) const
    {
        return said("Das Verzeichnis %1 existiert nicht", {path(p.directory)});
    }

    QString operator()(const engine::problem::TableMissing &p) const
    {
        // The table is shown by its file name in quotes from the text, and the directory through
        // path(), which brings its own quotes and the native folder.
        return said("Die Tabelle '%1' existiert nicht im Verzeichnis %2", {plain(p.fileName), path(p.directory)});
    }

    QString operator()(const engine::problem::TableFileMissing &p) const
    {
        return said("Die Tabellendatei %1 existiert nicht", {path(p.path)});
    }

    QString operator()(const engine::problem::DriveNotMapped &p) const
    {
        // The colon belongs to the text, so the problem has to supply the letter alone: "d" gives
        // "Das Laufwerk d: ist keinem Verzeichnis zugeordnet".
        return said("Das Laufwerk %1: ist keinem Verzeichnis zugeordnet", {plain(p.drive)});
    }

    QString operator()(const engine::problem::Utf16File &p) const
    {
        return said("Die Tabellendatei %1 speichert ihre Texte in UTF-16; gelesen werden nur Tabellendateien in "
                    "UTF-8 (eine Kopie in UTF-8 macht jedes SQLite-Werkzeug)", {path(p.path)});
    }

    QString operator()(const engine::problem::NoTableInFile &p) const
    {
        return said("Die Datei %1 enthält keine Tabelle", {path(p.fileName)});
    }

    // A file of several tables tells which it holds and how a statement names one.
    QString operator()(const engine::problem::SeveralTables &p) const
    {
        // The first table as the list names it (a quoted name holds no ", " that the list adds).
        QString first = plain(p.tables);
        // The list comes as one string, with names that need it in double quotes. A quoted name
        // may itself contain a comma and a space, so it cannot be cut at the first ", " as a plain
        // name can.
        if (first.startsWith(QLatin1Char('"'))) {
            // Starts behind the opening quote.
            qsizetype end = 1;
            // Looks for the closing quote, which is one that ends the list or is not followed by
            // another quote. A doubled quote belongs to the name and is stepped over as a pair.
            // For "a""b", c the index goes 1, 2, 4, 5 and stops at the quote before the comma.
            while (end < first.size() && !(first.at(end) == QLatin1Char('"') && (end + 1 == first.size() || first.at(end + 1) != QLatin1Char('"'))))
                end += first.at(end) == QLatin1Char('"') ? 2 : 1;
            // Keeps both outer quotes, so the example in the message can be typed as it stands.
            first = first.left(end + 1);
        } else {
            // An unquoted first name ends at the separator: "adressen, namen" gives adressen, and
            // a list of one name stays whole.
            first = first.section(QStringLiteral(", "), 0, 0);
        }
        // Prepared for the example, where the file name stands between double quotes; a quote
        // within it must be doubled there to be valid SQL. The same name is shown at the start of
        // the sentence through path(), without doubling.
        QString file = plain(p.fileName);
        file.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        // For the file alles.db and the first table adressen, the example at the end reads
        // "alles.db".adressen, which is the form a statement takes.
        return said("Die Datei %1 enthält mehrere Tabellen (%2) und keine namens '%3'; nennen Sie eine davon mit "
                    "Punkt hinter dem Dateinamen, etwa \"%4\".%5",
                    {path(p.fileName), plain(p.tables), plain(p.table), file, first});
    }

    QString operator()(const engine::problem::TablesAlike &p) const
    {
        // The example adds .db to the first table's name itself, so p.first has to come without
        // the extension.
        return said("Zu %1 passen mehrere Tabellen, die sich nur in der Schreibung unterscheiden (%2); schreiben Sie "
                    "den Namen genau wie die Tabelle, etwa \"%3.db\"",
                    {path(p.fileName), plain(p.tables), plain(p.first)});
    }

    QString operator()(const engine::problem::TableNotInFile &p) const
    {
        // An empty list gets a sentence of its own; the general one would end in a colon with
        // nothing after it.
        if (p.tables.empty())
            return said("Die Datei %1 enthält keine Tabelle '%2'; sie enthält keine Tabellen", {path(p.fileName), plain(p.table)});
        return said("Die Datei %1 enthält keine Tabelle '%2'; sie enthält: %3",
                    {path(p.fileName), plain(p.table), plain(p.tables)});
    }

    QString operator()(const engine::problem::TableOfAServerTable &p) const
    {
        return said("'%1' steht auf dem Server für eine einzelne Tabelle; eine Tabelle '%2' darin gibt es nicht: "
                    "nennen Sie die Tabelle ohne den Namen dahinter",
                    {plain(p.fileName), plain(p.table)});
    }

    QString operator()(const engine::problem::TableIntoFileOfTables &p) const
    {
        return said("Die Datei %1 enthält schon eine Tabelle; eine weitere ('%2') wird in ihr nicht angelegt: "
                    "legen Sie eine neue Tabellendatei an",
                    {path(p.fileName), plain(p.table)});
    }

    QString operator()(const engine::problem::NoFields &p) const
    {
        return said("Die Tabelle '%1' hat keine Felder", {plain(p.table)});
    }

    QString operator()(const engine::problem::NoKey &p) const
    {
        return said("Die Tabelle '%1' hat weder Rowid noch Primärschlüssel", {plain(p.table)});
    }

    QString operator()(const engine::problem::FileReplaced &p) const
    {
        return said("Die Tabellendatei %1 wurde ersetzt oder gelöscht, während sie geöffnet war; Aktualisieren "
                    "öffnet sie neu", {path(p.path)});
    }

    QString operator()(const engine::problem::RecordDropped &) const
    {
        return said("Der Datensatz wurde nicht eingefügt: die Tabelle hat ihn verworfen (eine Regel der Tabelle "
                    "ignoriert ihn)");
    }

    QString operator()(const engine::problem::RecordMultiplied &) const
    {
        return said("Der Datensatz wurde nicht eingefügt: mehr als eine Zeile wäre entstanden");
    }

    QString operator()(const engine::problem::InsertedRecordLost &) const
    {
        return said("Der eingefügte Datensatz ist nicht mehr zu finden; er wurde nicht gespeichert");
    }

    QString operator()(const engine::problem::UpdatedRecordLost &) const
    {
        return said("Der geänderte Datensatz ist nicht mehr zu finden; die Änderung wurde nicht gespeichert");
    }

    QString operator()(const engine::problem::RecordChanged &) const
    {
        // The sentence promises that nothing was overwritten, so this kind fits only a write that
        // left the other user's version in place.
        return said("Der Datensatz wurde inzwischen von einem anderen Programm oder Benutzer geändert; nichts wurde "
                    "überschrieben");
    }

    QString operator()(const engine::problem::UpdateIgnored &) const
    {
        return said("Die Änderung wurde nicht gespeichert: die Tabelle hat sie verworfen (eine Regel der Tabelle "
                    "ignoriert sie)");
    }

    QString operator()(const engine::problem::DeleteIgnored &) const
    {
        return said("Der Datensatz wurde nicht gelöscht: die Tabelle hat das Löschen verworfen (eine Regel der "
                    "Tabelle ignoriert es)");
    }

    QString operator()(const engine::problem::RecordDeleted &) const
    {
        return said("Der Datensatz wurde inzwischen von einem anderen Programm oder Benutzer gelöscht");
    }

    QString operator()(const engine::problem::FieldReadOnly &p) const
    {
        return said("Das Feld '%1' kann nicht geändert werden", {plain(p.field)});
    }

    QString operator()(const engine::problem::ValueTooLarge &p) const
    {
        // The 64 MiB is part of the wording and does not come from the problem. If the limit
        // changes in the engine, this text and the one for RecordTooLarge have to change with it.
        return said("Der Wert des Feldes '%1' ist größer als 64 MiB; er wird hier nicht gezeigt und kann hier nicht "
                    "geändert werden", {plain(p.field)});
    }

    QString operator()(const engine::problem::RecordTooLarge &p) const
    {
        // Here the named field need not be the one being edited: one oversized value anywhere in
        // the record bars changes to the whole record.
        return said("Der Datensatz kann hier nicht geändert werden: der Wert seines Feldes '%1' ist größer als 64 "
                    "MiB", {plain(p.field)});
    }

    QString operator()(const engine::problem::NotAnInteger &p) const
    {
        return said("Kein ganzzahliger Wert für das Feld '%1'", {plain(p.field)});
    }

    QString operator()(const engine::problem::OutOfRange &p) const
    {
        // With the value 40000, the field alter and the bounds -32768 and 32767 this reads "40000
        // ist kein gültiger Wert für das Feld 'alter'. Der erlaubte Bereich ist -32768 bis 32767".
        return said("%1 ist kein gültiger Wert für das Feld '%2'. Der erlaubte Bereich ist %3 bis %4",
                    {plain(p.value), plain(p.field), plain(p.lowest), plain(p.highest)});
    }

    QString operator()(const engine::problem::NotANumber &p) const
    {
        return said("Kein Zahlenwert für das Feld '%1'", {plain(p.field)});
    }

    QString operator()(const engine::problem::NotText &p) const
    {
        return said("Kein Text für das Feld '%1'", {plain(p.field)});
    }

    QString operator()(const engine::problem::TextTooLong &p) const
    {
        return said("Der Text ist zu lang für das Feld '%1' (höchstens %2 Zeichen)",
                    {plain(p.field), plain(p.characters)});
    }

    QString operator()(const engine::problem::NotADateOrTime &p) const
    {
        return said("'%1' ist kein gültiges Datum oder keine gültige Zeit für das Feld '%2'",
                    {plain(p.value), plain(p.field)});
    }

    QString operator()(const engine::problem::NotBinary &p) const
    {
        return said("Keine Binärdaten für das Feld '%1'", {plain(p.field)});
    }

    QString operator()(const engine::problem::EmptyStatement &) const
    {
        return said("Die SQL-Anweisung ist leer");
    }

    QString operator()(const engine::problem::SeveralStatements &) const
    {
        return said("Es kann nur eine SQL-Anweisung auf einmal ausgeführt werden");
    }

    QString operator()(const engine::problem::ParameterWithoutValue &p) const
    {
        return said("Der Parameter '%1' hat keinen Wert; Werte erhalten nur Parameter der Form :name",
                    {plain(p.parameter)});
    }

    QString operator()(const engine::problem::ResultReadOnly &) const
    {
        return said("Die Ergebnismenge einer Abfrage kann nicht geändert werden");
    }

    QString operator()(const engine::problem::ResultTooLarge &p) const
    {
        // The sentence names the reason, %3, before the row count, %2, so the argument list must
        // keep the order directory, rows, reason. The rows read so far remain the result, and the
        // text tells the user so.
        return said("Das Abfrageergebnis passt nicht in den temporären Speicher im Verzeichnis '%1' (%3); das Lesen "
                    "wurde nach %2 Zeilen beendet, diese bleiben das Ergebnis",
                    {plain(p.directory), plain(p.rows), plain(p.reason)});
    }

    QString operator()(const engine::problem::TemporaryDirectoryFull &p) const
    {
        return said("Das Verzeichnis für temporäre Dateien '%1' ist voll (%2)",
                    {plain(p.directory), plain(p.message)});
    }

    QString operator()(const engine::problem::ResultUnreadable &) const
    {
        return said("Das Abfrageergebnis kann nicht aus dem temporären Speicher gelesen werden");
    }

    QString operator()(const engine::problem::FileExists &p) const
    {
        return said("Die Datei %1 gibt es schon", {path(p.path)});
    }

    QString operator()(const engine::problem::FileNotMade &p) const
    {
        return said("Die Datei %1 kann nicht angelegt werden: %2", {path(p.path), plain(p.reason)});
    }

    QString operator()(const engine::problem::TableFileNotMade &p) const
    {
        return said("Die Tabellendatei %1 kann nicht angelegt werden", {path(p.path)});
    }

    QString operator()(const engine::problem::AttachRefused &) const
    {
        return said("Dateien werden beim Nennen in der Anweisung angebunden; ATTACH und DETACH sind hier nicht "
                    "erlaubt");
    }

    QString operator()(const engine::problem::TransactionRefused &) const
    {
        return said("Jede Anweisung wird sofort festgeschrieben; Transaktionen und Sicherungspunkte sind hier nicht "
                    "erlaubt");
    }

    QString operator()(const engine::problem::PragmaRefused &p) const
    {
        return said("Das PRAGMA '%1' ist hier nicht erlaubt", {plain(p.pragma)});
    }

    QString operator()(const engine::problem::DropTableRefused &p) const
    {
        return said("Die Tabelle '%1' einer Tabellendatei kann hier nicht gelöscht werden; löschen Sie die Datei",
                    {plain(p.table)});
    }

    QString operator()(const engine::problem::TemporaryObjectRefused &) const
    {
        return said("Temporäre und virtuelle Objekte sind hier nicht erlaubt; eine neue Tabelle wird mit CREATE "
                    "TABLE \"name.db\" als Tabellendatei angelegt");
    }

    QString operator()(const engine::problem::ObjectOutsideFileRefused &) const
    {
        return said("Objekte außerhalb einer Tabellendatei sind hier nicht erlaubt; eine neue Tabelle wird mit "
                    "CREATE TABLE \"name.db\" als Tabellendatei angelegt");
    }

    QString operator()(const engine::problem::VacuumRefused &) const
    {
        return said("VACUUM ist hier nicht erlaubt; eine Tabellendatei verdichtet jedes SQLite-Werkzeug");
    }

    QString operator()(const engine::problem::RenameRefused &) const
    {
        return said("Die Tabelle einer Tabellendatei trägt den Namen der Datei und kann hier nicht umbenannt werden");
    }

    QString operator()(const engine::problem::MapBadLine &p) const
    {
        return said("Die Datenbankliste '%1' ist in Zeile %2 nicht zu lesen", {plain(p.map), plain(p.line)});
    }

    QString operator()(const engine::problem::MapUnknownKey &p) const
    {
        return said("Die Datenbankliste '%1' nennt in Zeile %2 den unbekannten Eintrag '%3'",
                    {plain(p.map), plain(p.line), plain(p.key)});
    }

    QString operator()(const engine::problem::MapDirectoryTwice &p) const
    {
        return said("Die Datenbankliste '%1' nennt in Zeile %2 das Verzeichnis '%3' ein zweites Mal",
                    {plain(p.map), plain(p.line), plain(p.directory)});
    }

    QString operator()(const engine::problem::MapWithoutServer &p) const
    {
        // The directory, %3, comes before the line, %2, in this sentence; the arguments keep the
        // order map, line, directory that MapDirectoryTwice uses as well.
        return said("Die Datenbankliste '%1' gibt dem Verzeichnis '%3' in Zeile %2 keinen Server",
                    {plain(p.map), plain(p.line), plain(p.directory)});
    }

    QString operator()(const engine::problem::MapMissing &p) const
    {
        return said("Die Datenbankliste '%1', die DATBROWSER_DATABASES nennt, gibt es nicht", {plain(p.map)});
    }

    QString operator()(const engine::problem::ServerUnreachable &p) const
    {
        // The directory is shown only as written. It stands for a database on a server here, so
        // the native folder that path() adds would send the user to a place where the tables are
        // not.
        return said("Der Datenbankserver für das Verzeichnis '%1' ist nicht zu erreichen: %2",
                    {plain(p.directory), plain(p.message)});
    }

    QString operator()(const engine::problem::ServerSilent &p) const
    {
        return said("Der Datenbankserver für das Verzeichnis '%1' ist nicht zu erreichen: er hat binnen %2 s nicht "
                    "geantwortet",
                    {plain(p.directory), plain(p.seconds)});
    }

    QString operator()(const engine::problem::ServerConnectStopped &p) const
    {
        return said("Die Verbindung zum Datenbankserver für das Verzeichnis '%1' wurde abgebrochen", {plain(p.directory)});
    }

    QString operator()(const engine::problem::ServerSettingUnreadable &p) const
    {
        return said("Der Datenbankserver für das Verzeichnis '%1' ist nicht zu erreichen: die Angabe 'server' in der "
                    "Datenbankliste ist nicht zu lesen",
                    {plain(p.directory)});
    }

    QString operator()(const engine::problem::ServerRefusedConnection &p) const
    {
        return said("Der Datenbankserver für das Verzeichnis '%1' hat die Verbindung abgelehnt: %2",
                    {plain(p.directory), plain(p.message)});
    }

    QString operator()(const engine::problem::ServerWantsPassword &p) const
    {
        return said("Der Datenbankserver für das Verzeichnis '%1' verlangt ein Paßwort für den Benutzer '%2', und "
                    "keines ist angegeben (in ~/.pgpass, PGPASSWORD oder der Angabe 'server' der Datenbankliste)",
                    {plain(p.directory), plain(p.user)});
    }

    QString operator()(const engine::problem::ServerConnectionLost &p) const
    {
        // Only the connection is reported as lost. Where a change was under way and its outcome is
        // unknown, ChangeUnanswered below has to be used, because the user must be told that it
        // may have been saved.
        return said("Die Verbindung zum Datenbankserver ist abgebrochen (%1); die nächste Aktion verbindet neu",
                    {plain(p.message)});
    }

    QString operator()(const engine::problem::ChangeUnanswered &p) const
    {
        // An empty message means that the server fell silent and did not react to the cancel
        // request either; otherwise the message holds the reason for the broken connection. Both
        // sentences leave open whether the change was stored.
        if (p.message.empty())
            return said("Der Datenbankserver antwortet nicht, auch nicht auf den Abbruch: die Änderung ist vielleicht "
                        "gespeichert");
        return said("Die Verbindung zum Datenbankserver ist abgebrochen, bevor er die Änderung bestätigt hat (%1): "
                    "sie ist vielleicht gespeichert",
                    {plain(p.message)});
    }

    QString operator()(const engine::problem::RecordChangedUnanswered &) const
    {
        // This differs from RecordChanged in the likely cause: the other version may be the user's
        // own earlier change, sent but never confirmed, and so the text does not blame another
        // user.
        return said("Der Datensatz steht auf dem Datenbankserver nicht mehr so, wie er gelesen wurde: vielleicht hat "
                    "ihn die Änderung gespeichert, die er nicht bestätigt hat; nichts wurde überschrieben");
    }

    QString operator()(const engine::problem::CommitUnconfirmed &) const
    {
        // The change is stored, so this is a warning and not a failure. handlingChangeBeyondStop()
        // singles this kind out for that reason, to keep it from being dropped as a cancelled
        // action.
        return QStringLiteral("Die Änderung ist auf dem Datenbankserver gespeichert, aber von seinem Standby-Server "
                              "nicht bestätigt: fällt der Datenbankserver jetzt aus, kann sie verloren gehen");
    }

    QString operator()(const engine::problem::PasswordCancelled &p) const
    {
        return said("Ohne Paßwort kann die Datenbank im Verzeichnis '%1' nicht geöffnet werden",
                    {plain(p.directory)});
    }

    // What is missing, and the line that the server's administrator runs to grant it.
    QString operator()(const engine::problem::MissingGrant &p) const
    {
        // The user appears twice: %3 is the bare name for the sentence, %5 the form quoted as an
        // SQL identifier for the GRANT line. The target, %4, is inserted as it comes, so the
        // engine has to supply it ready for use in SQL. The rights, %2, serve both the sentence
        // and the statement.
        return said("Keine Berechtigung für die Tabelle '%1': dem Benutzer '%3' fehlt auf dem Datenbankserver das "
                    "Recht %2 darauf. Der Verwalter des Servers erteilt es mit »GRANT %2 ON %4 TO %5«",
                    {plain(p.table), plain(p.rights), plain(p.user), plain(p.target),
                     plain(engine::quoteIdentifier(p.user))});
    }

    QString operator()(const engine::problem::MissingSequenceGrant &p) const
    {
        // This text takes no right as an argument, since USAGE is written into it; the numbering
        // therefore differs from the two neighbouring grant texts, and the user is %2 here.
        return said("Keine Berechtigung für die Sequenz '%1', aus der die Tabelle ihre Schlüssel zieht: dem Benutzer "
                    "'%2' fehlt auf dem Datenbankserver das Recht USAGE darauf. Der Verwalter des Servers erteilt es "
                    "mit »GRANT USAGE ON SEQUENCE %3 TO %4«",
                    {plain(p.sequence), plain(p.user), plain(p.target), plain(engine::quoteIdentifier(p.user))});
    }

    QString operator()(const engine::problem::MissingSchemaGrant &p) const
    {
        return said("Keine Berechtigung für das Schema '%1': dem Benutzer '%3' fehlt auf dem Datenbankserver das Recht "
                    "%2 darauf. Der Verwalter des Servers erteilt es mit »GRANT %2 ON SCHEMA %4 TO %5«",
                    {plain(p.schema), plain(p.right), plain(p.user), plain(p.target),
                     plain(engine::quoteIdentifier(p.user))});
    }

    QString operator()(const engine::problem::SessionStatementRefused &p) const
    {
        return said("Die Anweisung %1 verändert die Verbindung selbst und ist hier nicht erlaubt", {plain(p.word)});
    }

    QString operator()(const engine::problem::MixedDatabases &p) const
    {
        return said("'%1' liegt in einer anderen Datenbank; eine Anweisung kann nur Tabellen einer Datenbank "
                    "verbinden", {plain(p.reference)});
    }
};

} // namespace

QString problemText(const engine::Problem &problem)
{
    // std::visit picks the overload of Words for the kind of problem held. It needs one for each
    // alternative, so a new kind in engine::Problem without a text here is found when compiling
    // and not when the error occurs.
    return std::visit(Words(), problem);
}

// These two texts have no problem kind of their own: the caller already knows that the query
// window made the change and says only whether the record is gone or altered.
QString changedInQueryText(bool deleted)
{
    return deleted ? QStringLiteral("Der Datensatz wurde inzwischen im Abfragefenster gelöscht")
                   : QStringLiteral("Der Datensatz wurde inzwischen im Abfragefenster geändert; nichts wurde überschrieben");
}

// Always throws, so code after a call does not run. It works from its argument and needs no
// exception in flight, unlike rethrowEngineError(), and it does not ask engine::waitStopped().
void throwEngineWarning(const engine::EngineError &warning)
{
    // Not a stop, even where the person's Escape brought it about: the work is done.
    throw EDBEngineError(warning.code(), problemText(warning.problem()), QString::fromStdString(warning.statement()));
}

namespace {

// Whether the failure being handled tells of a change that the person's Escape came too late to
// stop: a commit that no standby confirmed, or one that the server may have carried out after the
// connection was given up. It is said, not taken for a stop.
bool handlingChangeBeyondStop()
{
    // Rethrows the current exception only to look at its type. Once the inner handler ends, the
    // caller's exception is the current one again, so rethrowEngineError() can throw it a second
    // time. Without an exception being handled, this throw would end the program through
    // std::terminate.
    try {
        throw;
    } catch (const engine::EngineError &error) {
        // These are the two outcomes in which the change is stored or may be. Another kind that
        // leaves a change possibly stored would have to be added here, or a stop would hide it
        // from the user.
        return error.is<engine::problem::CommitUnconfirmed>() || error.is<engine::problem::ChangeUnanswered>();
    } catch (...) {
        // Failures of other types say nothing about a stored change, so a stop may still silence
        // them.
        return false;
    }
}

} // namespace

// To be called only from within a catch block, since it works on the exception being handled. It
// leaves by throwing in each case: a silent EAbort, a data layer exception, or the original one.
void rethrowEngineError()
{
    // This comes before any translation, because after the user's stop the failure in hand is
    // normally just its consequence and needs no box. The second test is made only after a stop
    // and lets the news of a possibly stored change through to the translation below.
    if (engine::waitStopped() && !handlingChangeBeyondStop())
        throw EAbort();
    // There is no general handler at the end, so an exception of another type passes through this
    // block unchanged.
    try {
        throw;
    } catch (const engine::EngineError &error) {
        // The code and the statement travel along with the German text. The type matters to
        // callers: openQuery() in the query window passes an EDBEngineError on to the error box
        // but ends silently on any other EDatabaseError, which is what the two handlers below
        // throw.
        throw EDBEngineError(error.code(), problemText(error.problem()), QString::fromStdString(error.statement()));
    } catch (const engine::StartError &) {
        // Not an engine error: the engine never ran.
        throw EDatabaseError(QStringLiteral("Die Datenbank-Engine konnte nicht gestartet werden"));
    } catch (const std::bad_alloc &) {
        throw EDatabaseError(QStringLiteral("Nicht genügend Speicher"));
    }
}
