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
                          "       tablequery --help | --version\n";

void help()
{
    std::printf("%s\n"
                "Führt SQL über die Tabellendateien von VERZEICHNIS aus, wie das Abfragefenster von\n"
                "datbrowser, und gibt das Ergebnis als CSV aus (eine Kopfzeile mit den Feldnamen, dann\n"
                "ein Datensatz je Zeile). Eine Anweisung, die Daten ändert, meldet die Zahl der\n"
                "geänderten Zeilen.\n\n"
                "Rückgabewert: 0 bei Erfolg, 1 bei einem Fehler der Datenbank-Engine, 2 bei einem\n"
                "anderen Datenbankfehler oder einem falschen Aufruf.\n\n"
                "Beispiel:\n"
                "  tablequery 'c:\\quenbrix\\kelmor\\tarvelon' 'SELECT Wort FROM woerter.db ORDER BY Wort'\n",
                Usage);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc == 2 && std::string(argv[1]) == "--help") {
        help();
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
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
