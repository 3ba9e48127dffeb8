// maketables: makes the sample tables where they are missing.
//   maketables                 namen.db and WOERTER.DB in their directories on drive C:
//   maketables --rows N DIR    DIR/namen.db with N persons, for benchmarks
#include "EngineError.h"
#include "Paths.h"
#include "SampleTables.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Makes the file where it is missing; says what it did.
void ensure(const std::string &directory, const std::string &name, void (*make)(const std::string &))
{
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

} // namespace

int main(int argc, char *argv[])
{
    try {
        if (argc == 4 && std::string(argv[1]) == "--rows") {
            const long long rows = std::atoll(argv[2]);
            if (rows <= 0) {
                std::fprintf(stderr, "maketables: --rows braucht eine Anzahl größer als 0\n");
                return 64;
            }
            fs::create_directories(argv[3]);
            const fs::path file = fs::path(argv[3]) / "namen.db";
            sampletables::makeLargePersons(file.string(), rows);
            std::printf("%s: %lld Personen angelegt\n", file.string().c_str(), rows);
            return 0;
        }
        if (argc != 1) {
            std::fprintf(stderr, "usage: maketables [--rows N DIR]\n");
            return 64;
        }
        ensure("c:\\quenbrix\\kelmor\\database", "namen.db", sampletables::makePersons);
        ensure("c:\\quenbrix\\kelmor\\tarvelon", "WOERTER.DB", sampletables::makeWords);
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "maketables: %s\n", error.what());
        return 1;
    }
}
