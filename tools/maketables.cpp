// maketables: makes the sample tables where they are missing.
//   maketables                 namen.db and WOERTER.DB in their directories on drive C:
//   maketables --rows N DIR    DIR/namen.db with N persons, for benchmarks
//   maketables --help | --version
#include "Databases.h"
#include "DBErrors.h"
#include "Drives.h"
#include "SampleTables.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Shared by the help text, on standard output, and by the messages for a wrong call, on standard
// error.
const char *const Usage = "Aufruf: maketables\n"
                          "       maketables --rows N VERZEICHNIS\n"
                          "       maketables -h | --help | -v | --version\n";

void help()
{
    // The long text is itself the format string, with Usage filled in at the top, so a literal
    // percent sign added to it would have to be doubled.
    std::printf("%s\n"
                "Ohne Argumente legt maketables die Beispieltabellen von datbrowser an, wo sie fehlen:\n"
                "namen.db in c:\\quenbrix\\kelmor\\database und WOERTER.DB in c:\\quenbrix\\kelmor\\tarvelon\n"
                "(Laufwerk C: ist DATBROWSER_DRIVE_C, sonst $XDG_DATA_HOME/datbrowser/drive_c).\n"
                "Mit --rows N VERZEICHNIS legt es VERZEICHNIS/namen.db mit N Personen an; VERZEICHNIS darf\n"
                "einen Laufwerksbuchstaben tragen.\n\n"
                "Datenbankserver: Ordnet die Datenbankliste ~/.config/datbrowser/databases.ini (oder die\n"
                "Datei, die DATBROWSER_DATABASES nennt) ein Verzeichnis einer PostgreSQL-Datenbank zu, legt\n"
                "maketables dort die Tabellen namen (Schlüssel \"Nr\") und woerter (Schlüssel \"Wort\") an.\n"
                "Ein Paßwort kommt aus ~/.pgpass, PGPASSWORD oder der Verbindungsangabe.\n\n"
                "Optionen:\n"
                "  -h, --help     zeigt diese Hilfe und endet\n"
                "  -v, --version  zeigt die Version und endet\n\n"
                "Rückgabewert: 0 bei Erfolg, 1 bei einem Fehler, 2 bei einem falschen Aufruf.\n\n"
                "Beispiele:\n"
                "  maketables --rows 1000000 /tmp/gross\n"
                "  maketables --rows 1000000 'c:\\quenbrix\\kelmor\\database'\n",
                Usage);
}

} // namespace

int main(int argc, char *argv[])
{
    // Stays empty unless there is exactly one argument, so --help followed by anything else is
    // treated as a wrong call and ends with 2.
    const std::string option = argc == 2 ? argv[1] : "";
    if (option == "--help" || option == "-h") {
        help();
        return 0;
    }
    if (option == "--version" || option == "-v") {
        std::printf("maketables %s\n", DATBROWSER_VERSION);
        return 0;
    }
    try {
        // Through the data layer, whose errors say in German what went wrong.
        return engineCall([&] {
            if (argc == 4 && std::string(argv[1]) == "--rows") {
                // atoll gives 0 for text that does not start with a number, so "abc" is turned
                // down by the same test as 0 or -5.
                const long long rows = std::atoll(argv[2]);
                if (rows <= 0) {
                    std::fprintf(stderr, "maketables: --rows braucht eine Anzahl größer als 0\n%s", Usage);
                    return 2;
                }
                // A directory of the database map: the table namen on its server. A drive letter
                // goes through the drive map, as in the windows.
                const QString directory = QString::fromStdString(argv[3]);
                if (OnAServer(directory)) {
                    // Uses the defaults for shape and file name: record numbers without gaps, in
                    // namen.db. There is no test for an existing table as in ensureSamples, so a
                    // repeated run fails instead of adding rows.
                    sampletables::makeLargePersons(argv[3], rows);
                    std::printf("%s\\namen.db: %lld Personen auf dem Datenbankserver angelegt\n", argv[3], rows);
                } else {
                    const fs::path native = NativePath(directory).toStdString();
                    // Needed here because makeLargePersons, unlike ensureSamples, has no step that
                    // creates the directory. The native path serves this step and the message,
                    // while makeLargePersons gets the argument as typed.
                    fs::create_directories(native);
                    sampletables::makeLargePersons(argv[3], rows);
                    std::printf("%s: %lld Personen angelegt\n", (native / "namen.db").string().c_str(), rows);
                }
                return 0;
            }
            // Catches what is left over, such as --rows without a directory or an unknown option;
            // only a call without arguments goes on to the sample tables.
            if (argc != 1) {
                std::fputs(Usage, stderr);
                return 2;
            }
            // Make lets this program create tables on a server too, which makeOnFirstStart rules
            // out with Leave. Each line is printed once its table is dealt with, so the first
            // result is reported even if the second table fails.
            sampletables::ensureSamples(sampletables::Servers::Make,
                                        [](const std::string &line) { std::printf("%s\n", line.c_str()); });
            return 0;
        });
    } catch (const Exception &error) {
        // The message is a QString and is converted to the local 8-bit encoding for the terminal;
        // the text from what() below is already bytes and is printed unchanged.
        std::fprintf(stderr, "maketables: %s\n", error.Message().toLocal8Bit().constData());
        return 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "maketables: %s\n", error.what());
        return 1;
    }
}
