// tablequery DIR SQL: runs SQL over the table files of DIR exactly as the query window does and
// prints the result set as CSV, a header line of field names first, in the form of SQLite's shell
// with -csv -header. The result streams: nothing printed is kept. A statement that changes data
// and returns no rows prints how many rows it changed. Engine errors go to standard error with
// exit code 1, other database errors with exit code 2.
#include "DBErrors.h"
#include "TQuery.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

namespace {

// Quotes where SQLite's shell does: empty text, blanks, quotes, control and non-ASCII bytes, or a
// comma; NULL is the empty field.
void writeCsv(std::string &out, const std::string &value, bool isNull)
{
    if (isNull)
        return;
    // Text ends at a NUL byte, as in the shell: a blob prints up to its first zero byte.
    const std::string text = value.substr(0, value.find('\0'));
    bool quote = text.empty() || text.find(',') != std::string::npos;
    for (unsigned char c : text)
        quote = quote || c <= 0x20 || c == '"' || c == '\'' || c >= 0x7F;
    if (!quote) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    out += '"';
}

void writeLine(std::string &line)
{
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    line.clear();
}

const char *const Usage = "Aufruf: tablequery VERZEICHNIS SQL\n"
                          "       tablequery -h | --help | -v | --version\n";

void help()
{
    std::printf("%s\n"
                "Führt SQL über die Tabellendateien von VERZEICHNIS aus, wie das Abfragefenster von\n"
                "datbrowser, und gibt das Ergebnis als CSV aus (eine Kopfzeile mit den Feldnamen, dann\n"
                "ein Datensatz je Zeile). Eine Anweisung, die Daten ändert, meldet die Zahl der\n"
                "geänderten Zeilen. VERZEICHNIS darf einen Laufwerksbuchstaben tragen (Laufwerk C: ist\n"
                "DATBROWSER_DRIVE_C, sonst $XDG_DATA_HOME/datbrowser/drive_c).\n\n"
                "Datenbankserver: Ordnet die Datenbankliste ~/.config/datbrowser/databases.ini (oder die\n"
                "Datei, die DATBROWSER_DATABASES nennt) VERZEICHNIS einer PostgreSQL-Datenbank zu, läuft\n"
                "die Anweisung dort, in PostgreSQLs SQL; NAME.db steht für die Tabelle NAME des Schemas.\n"
                "Transaktionen und Anweisungen, die die Verbindung selbst ändern (SET, LISTEN, COPY,\n"
                "temporäre Tabellen), werden abgewiesen. Ein Paßwort kommt aus ~/.pgpass, PGPASSWORD\n"
                "oder der Verbindungsangabe; die Variablen PGHOST, PGUSER usw. gelten wie bei psql.\n\n"
                "Optionen:\n"
                "  -h, --help     zeigt diese Hilfe und endet\n"
                "  -v, --version  zeigt die Version und endet\n\n"
                "Rückgabewert: 0 bei Erfolg, 1 bei einem Fehler der Datenbank-Engine, 2 bei einem\n"
                "anderen Datenbankfehler oder einem falschen Aufruf.\n\n"
                "Beispiele:\n"
                "  tablequery 'c:\\quenbrix\\kelmor\\tarvelon' 'SELECT Wort FROM woerter.db ORDER BY Wort'\n"
                "  tablequery 'c:\\quenbrix\\kelmor\\database' 'SELECT \"Famname\", count(*) FROM namen.db GROUP BY 1'\n",
                Usage);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const std::string option = argc == 2 ? argv[1] : "";
    if (option == "--help" || option == "-h") {
        help();
        return 0;
    }
    if (option == "--version" || option == "-v") {
        std::printf("tablequery %s\n", DATBROWSER_VERSION);
        return 0;
    }
    if (argc != 3) {
        std::fputs(Usage, stderr);
        return 2;
    }
    try {
        TQuery query;
        query.SetUniDirectional(true);
        query.SetDatabaseName(QString::fromLocal8Bit(argv[1]));
        query.SetSQL(QString::fromLocal8Bit(argv[2]).split(QLatin1Char('\n')));
        try {
            query.Open();
        } catch (const EDBEngineError &) {
            throw;
        } catch (const EDatabaseError &) {
            if (query.RowsAffected() < 0)
                throw;
            const long long changed = query.RowsAffected();
            std::printf(changed == 1 ? "%lld Zeile geändert\n" : "%lld Zeilen geändert\n", changed);
            return 0;
        }
        std::string line;
        for (int i = 0; i < query.FieldCount(); ++i) {
            if (i)
                line += ',';
            writeCsv(line, query.Fields(i)->FieldName().toStdString(), false);
        }
        writeLine(line);
        for (; !query.Eof(); query.Next()) {
            for (int i = 0; i < query.FieldCount(); ++i) {
                if (i)
                    line += ',';
                const TField *field = query.Fields(i);
                writeCsv(line, field->AsBytes().toStdString(), field->IsNull());
            }
            writeLine(line);
        }
        return 0;
    } catch (const EDBEngineError &error) {
        std::fprintf(stderr, "tablequery: %s\n", error.Message().toLocal8Bit().constData());
        return 1;
    } catch (const EDatabaseError &error) {
        std::fprintf(stderr, "tablequery: %s\n", error.Message().toLocal8Bit().constData());
        return 2;
    }
}
