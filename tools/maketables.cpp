// maketables: makes the sample tables where they are missing.
//   maketables                 namen.db and WOERTER.DB in their directories on drive C:
//   maketables --rows N DIR    DIR/namen.db with N persons, for benchmarks
//   maketables --help | --version
#include "DBErrors.h"
#include "Backend.h"
#include "DatabaseMap.h"
#include "Paths.h"
#include "SampleTables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Makes the file where it is missing, or the table where the database map gives the directory a
// server; says what it did.
void ensure(const std::string &directory, const std::string &name, void (*make)(const std::string &),
            void (*makeOnServer)(const engine::ServerDatabase &))
{
    if (auto database = engine::DatabaseMap::current().serverFor(directory)) {
        database->directory = directory;
        const std::vector<std::string> tables = engine::serverTableFilesIn(directory).value_or(std::vector<std::string>());
        const bool present = std::any_of(tables.begin(), tables.end(), [&](const std::string &table) {
            return engine::foldCase(table) == engine::foldCase(name);
        });
        if (!present)
            makeOnServer(*database);
        std::printf("%s\\%s: %s (Datenbankserver)\n", directory.c_str(), name.c_str(), present ? "vorhanden" : "angelegt");
        return;
    }
    const fs::path dir = engine::resolvePath(directory);
    fs::create_directories(dir);
    const fs::path file = dir / engine::resolveFileName(dir.string(), name);
    if (fs::exists(file)) {
        std::printf("%s: vorhanden\n", file.string().c_str());
        return;
    }
    make(file.string());
    std::printf("%s: angelegt\n", file.string().c_str());
}

const char *const Usage = "Aufruf: maketables\n"
                          "       maketables --rows N VERZEICHNIS\n"
                          "       maketables --help | --version\n";

void help()
{
    std::printf("%s\n"
                "Ohne Argumente legt maketables die Beispieltabellen von datbrowser an, wo sie fehlen:\n"
                "namen.db in c:\\quenbrix\\kelmor\\database und WOERTER.DB in c:\\quenbrix\\kelmor\\tarvelon\n"
                "(Laufwerk C: ist DATBROWSER_DRIVE_C, sonst $XDG_DATA_HOME/datbrowser/drive_c).\n"
                "Mit --rows N VERZEICHNIS legt es VERZEICHNIS/namen.db mit N Personen an; nennt die\n"
                "Datenbankliste (databases.ini) das Verzeichnis, die Tabelle namen auf ihrem Server.\n\n"
                "Rückgabewert: 0 bei Erfolg, 1 bei einem Fehler, 2 bei einem falschen Aufruf.\n\n"
                "Beispiel:\n"
                "  maketables --rows 1000000 /tmp/gross\n",
                Usage);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && std::string(argv[1]) == "--help") {
        help();
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("maketables %s\n", DATBROWSER_VERSION);
        return 0;
    }
    try {
        // Through the data layer, whose errors say in German what went wrong.
        return engineCall([&] {
            if (argc == 4 && std::string(argv[1]) == "--rows") {
                const long long rows = std::atoll(argv[2]);
                if (rows <= 0) {
                    std::fprintf(stderr, "maketables: --rows braucht eine Anzahl größer als 0\n%s", Usage);
                    return 2;
                }
                fs::create_directories(argv[3]);
                const fs::path file = fs::path(argv[3]) / "namen.db";
                // A directory of the database map: the table namen on its server.
                if (const auto database = engine::DatabaseMap::current().serverFor(argv[3])) {
                    sampletables::makeLargePersonsOnServer(*database, rows);
                    std::printf("%s: %lld Personen auf dem Datenbankserver angelegt\n", file.string().c_str(), rows);
                    return 0;
                }
                sampletables::makeLargePersons(file.string(), rows);
                std::printf("%s: %lld Personen angelegt\n", file.string().c_str(), rows);
                return 0;
            }
            if (argc != 1) {
                std::fputs(Usage, stderr);
                return 2;
            }
            ensure("c:\\quenbrix\\kelmor\\database", "namen.db", sampletables::makePersons,
                   sampletables::makePersonsOnServer);
            ensure("c:\\quenbrix\\kelmor\\tarvelon", "WOERTER.DB", sampletables::makeWords,
                   sampletables::makeWordsOnServer);
            return 0;
        });
    } catch (const Exception &error) {
        std::fprintf(stderr, "maketables: %s\n", error.Message().toLocal8Bit().constData());
        return 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "maketables: %s\n", error.what());
        return 1;
    }
}
