// The sample data: a dozen persons and a few dozen German words.
#include "SampleTables.h"

#include "Backend.h"
#include "common/DatabaseMap.h"
#include "common/Paths.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace sampletables {

using engine::FieldKind;
using engine::NewColumn;
using engine::Value;

namespace {

// The persons: numbered by the table's own record number (a table file's rowid, a server's
// numbered key "Nr"), then "Vorname", "Famname", "Alter", "Eigenschaften".
const std::vector<NewColumn> PersonsColumns = {
    {"Nr", FieldKind::LargeInt, 0, false, true},
    {"Vorname", FieldKind::String, 20},
    {"Famname", FieldKind::String, 25},
    {"Alter", FieldKind::SmallInt},
    {"Eigenschaften", FieldKind::Memo},
};

// Holds one sample person. makePersons writes each entry as a row, while makeLargePersons takes
// the first name from one entry and the family name from another. The pointers refer to string
// literals, which last as long as the program, so nothing has to be freed.
struct Person
{
    const char *first;
    const char *family;
    int age;
    // Goes into the memo column; each entry below contains one line break, so the memo has two
    // lines.
    const char *notes;
};

// The order matters: makePersons numbers the rows by position, so Anna gets 1 and Lukas 12.
// makeLargePersons divides by the size of this list, so it must not become empty. Names have to
// fit the sizes 20 and 25 in PersonsColumns.
const std::vector<Person> persons = {
    {"Anna", "Becker", 34, "Liest gern Krimis.\nSpielt Cello im Stadtorchester."},
    {"Bernd", "Schulz", 51, "Fährt jeden Morgen mit dem Rad zur Arbeit.\nSammelt alte Landkarten."},
    {"Clara", "Weber", 27, "Studiert Architektur.\nWandert am liebsten im Allgäu."},
    {"Dieter", "Hoffmann", 63, "Imkert seit zwanzig Jahren.\nBackt sonntags Brot."},
    {"Elke", "Schäfer", 45, "Leitet die Bibliothek.\nMag Gedichte von Rilke."},
    {"Frank", "Koch", 38, "Kocht gern italienisch.\nTrainiert die Jugendmannschaft."},
    {"Gisela", "Richter", 72, "Malt Aquarelle.\nReist jedes Jahr an die Ostsee."},
    {"Hans", "Klein", 29, "Programmiert Spiele.\nHört Jazz."},
    {"Ingrid", "Wolf", 56, "Pflegt einen großen Garten.\nStrickt für die ganze Familie."},
    {"Jürgen", "Neumann", 41, "Fotografiert Vögel.\nLäuft Marathon."},
    {"Karin", "Schwarz", 33, "Singt im Chor.\nLernt Japanisch."},
    {"Lukas", "Zimmermann", 19, "Macht eine Lehre als Tischler.\nSpielt Schach im Verein."},
};

struct Word
{
    const char *word;
    const char *meaning;
};

// The word is the table's key, so an entry must not repeat one. Words have to fit 30 and meanings
// 80, the sizes that makeWords gives its columns.
const std::vector<Word> words = {
    {"Abend", "die Tageszeit zwischen Nachmittag und Nacht"},
    {"Apfel", "rundliche Frucht des Apfelbaums"},
    {"Baum", "große Pflanze mit Stamm, Ästen und Krone"},
    {"Berg", "große Erhebung im Gelände"},
    {"Brücke", "Bauwerk, das über ein Hindernis führt"},
    {"Buch", "gebundene Blätter mit Text"},
    {"Dach", "oberer Abschluss eines Hauses"},
    {"Dorf", "kleine ländliche Siedlung"},
    {"Eimer", "offenes Gefäß mit Henkel"},
    {"Feder", "Teil des Vogelkleides; auch ein Schreibgerät"},
    {"Fenster", "Öffnung in der Wand, die Licht hereinlässt"},
    {"Fluss", "größeres fließendes Gewässer"},
    {"Garten", "bepflanztes Stück Land beim Haus"},
    {"Glocke", "Klangkörper, der geläutet wird"},
    {"Hafen", "Anlegeplatz für Schiffe"},
    {"Haus", "Gebäude zum Wohnen"},
    {"Himmel", "der Raum über der Erde"},
    {"Insel", "Land, das ganz von Wasser umgeben ist"},
    {"Kerze", "Wachsstab mit Docht, der Licht gibt"},
    {"Kirche", "Gebäude für den Gottesdienst"},
    {"Lampe", "Gerät, das Licht spendet"},
    {"Leiter", "Steiggerät mit Sprossen"},
    {"Mühle", "Anlage zum Mahlen von Getreide"},
    {"Nebel", "Wolke aus feinen Tröpfchen am Boden"},
    {"Ofen", "Vorrichtung zum Heizen oder Backen"},
    {"Quelle", "Stelle, an der Wasser aus dem Boden tritt"},
    {"Regen", "Niederschlag in Tropfen"},
    {"Schlüssel", "Werkzeug zum Öffnen eines Schlosses"},
    {"Stern", "leuchtender Himmelskörper"},
    {"Straße", "befestigter Weg für Fahrzeuge"},
    {"Tisch", "Möbel mit einer Platte auf Beinen"},
    {"Uhr", "Gerät, das die Zeit anzeigt"},
    {"Vogel", "Tier mit Federn und Flügeln"},
    {"Wald", "große Fläche voller Bäume"},
    {"Wolke", "sichtbare Ansammlung von Wasser am Himmel"},
    {"Zeit", "Ablauf des Geschehens"},
};

// Chooses the backend by the directory alone, so the functions below fill a table file and a
// server table with the same code. The caller owns the writer returned.
std::unique_ptr<engine::TableWriter> newTable(const std::string &directory, const std::string &fileName,
                                              const std::vector<NewColumn> &columns)
{
    return engine::backendFor(directory).makeTable(directory, fileName, columns);
}

} // namespace

void makePersons(const std::string &directory, const std::string &fileName)
{
    const std::unique_ptr<engine::TableWriter> writer = newTable(directory, fileName, PersonsColumns);
    // Incremented before use, so the first row gets number 1. The number is written explicitly
    // because "Nr" is the first column and each row needs a value for it.
    std::int64_t number = 0;
    for (const Person &person : persons)
        writer->add({Value::fromInteger(++number), Value::fromText(person.first), Value::fromText(person.family),
                     Value::fromInteger(person.age), Value::fromText(person.notes)});
    // Comes after the last row. If an add throws, this call is skipped and the unique_ptr destroys
    // the writer on the way out.
    writer->finish();
}

void makeWords(const std::string &directory, const std::string &fileName)
{
    // The fourth value, true, marks "Wort" as the key. There is no record number column here, so
    // each row has just two values, in column order.
    const std::unique_ptr<engine::TableWriter> writer =
        newTable(directory, fileName, {{"Wort", FieldKind::String, 30, true}, {"Bedeutung", FieldKind::String, 80}});
    for (const Word &word : words)
        writer->add({Value::fromText(word.word), Value::fromText(word.meaning)});
    writer->finish();
}

// Generates its rows by arithmetic from the row index, without random numbers, so the same
// arguments give the same rows on every run. With rows at 0 the loop adds nothing, but the table
// is still started and finished.
void makeLargePersons(const std::string &directory, std::int64_t rows, LargeShape shape, const std::string &fileName)
{
    // A copy, because the text key shape replaces the first column and PersonsColumns is shared
    // with makePersons.
    std::vector<NewColumn> columns = PersonsColumns;
    // The key stays in first place, so the add call below fits all three shapes. Size 8 matches
    // the eight hex digits produced in the loop.
    if (shape == LargeShape::TextKey)
        columns.front() = {"Kennung", FieldKind::String, 8, true};
    const std::unique_ptr<engine::TableWriter> writer = newTable(directory, fileName, columns);
    for (std::int64_t i = 0; i < rows; ++i) {
        const Person &person = persons[std::size_t(i) % persons.size()];
        // Moves on one family name for every full round of first names: with 12 persons, row 0 is
        // Anna Becker, row 11 Lukas Becker and row 12 Anna Schulz. The pairs repeat after 12 * 12
        // = 144 rows.
        const Person &family = persons[std::size_t(i / std::int64_t(persons.size())) % persons.size()];
        // The gapless number, kept for Rowids and replaced for the other shapes. With gaps, i = 0,
        // 1, 2, 3 gives 1, 2, 3, 5, as i / 3 adds one more after each three rows.
        Value key = Value::fromInteger(i + 1);
        if (shape == LargeShape::RowidGaps) {
            // Every fourth record number missing, as after deletes spread over the table.
            key = Value::fromInteger(i + i / 3 + 1);
        } else if (shape == LargeShape::TextKey) {
            // Eight hex digits in an order unlike the insert order (an odd multiplier permutes
            // the 32-bit numbers).
            char text[9];
            // The unsigned 32-bit product wraps: i = 1 gives 9e3779b1 and i = 2 gives 3c6ef362.
            // Keys stay distinct for up to 2^32 rows, after which the cast of i starts over. The
            // buffer holds eight digits and the closing NUL.
            std::snprintf(text, sizeof text, "%08x", unsigned(std::uint32_t(i) * 2654435761u));
            key = Value::fromText(text);
        }
        // Ages run from 18 to 87 and then start again. The memo carries the row's position counted
        // from 1, which differs from the key where the numbers have gaps.
        writer->add({key, Value::fromText(person.first), Value::fromText(family.family), Value::fromInteger(18 + i % 70),
                     Value::fromText("Person " + std::to_string(i + 1))});
    }
    writer->finish();
}

namespace {

// The file where it is missing, or the table where the database map gives the directory a server.
void ensure(const std::string &directory, const std::string &name,
            void (*make)(const std::string &directory, const std::string &fileName), Servers servers,
            const std::function<void(const std::string &)> &report)
{
    // The server case has to come first, since the steps further down would create a local
    // directory for a path that the map sends to a server.
    if (engine::DatabaseMap::current().serverFor(directory)) {
        if (servers == Servers::Leave)
            return;
        // Without a list the server counts as having no tables, so make is tried and any error
        // from it reaches the caller.
        const std::vector<std::string> tables = engine::serverTableFilesIn(directory).value_or(std::vector<std::string>());
        const bool present = std::any_of(tables.begin(), tables.end(), [&](const std::string &table) {
            return engine::foldCase(table) == engine::foldCase(name);
        });
        // A server's tables are named in lower case, as its SQL folds unquoted names: an
        // administrator's GRANT ... ON woerter finds the table.
        if (!present)
            make(directory, engine::foldCase(name));
        report(directory + "\\" + name + ": " + (present ? "vorhanden" : "angelegt") + " (Datenbankserver)");
        return;
    }
    const fs::path dir = engine::resolvePath(directory);
    fs::create_directories(dir);
    // The same resolved name serves the existence test and the make call, so both mean the same
    // file. Testing first matters because make fails where the table exists.
    const fs::path file = dir / engine::resolveFileName(dir.string(), name);
    if (fs::exists(file)) {
        report(file.string() + ": vorhanden");
        return;
    }
    make(dir.string(), file.filename().string());
    report(file.string() + ": angelegt");
}

} // namespace

// Handles the two tables in turn; an exception from the first leaves the second untried.
void ensureSamples(Servers servers, const std::function<void(const std::string &)> &report)
{
    ensure("c:\\quenbrix\\kelmor\\database", "namen.db", makePersons, servers, report);
    ensure("c:\\quenbrix\\kelmor\\tarvelon", "WOERTER.DB", makeWords, servers, report);
}

bool makeOnFirstStart()
{
#ifdef _WIN32
    return false;
#else
    // An empty variable counts as unset.
    const char *chosen = std::getenv("DATBROWSER_DRIVE_C");
    if (chosen && *chosen)
        return false;
    const std::string root = engine::driveRoot('C');
    std::error_code error;
    // The error_code overload reports a failed check through error instead of throwing, and such a
    // failure also means nothing is made. This test must precede ensureSamples, which creates
    // directories.
    if (root.empty() || fs::exists(root, error) || error)
        return false;
    // Each table file made is reported; a directory on a server is left alone, unreported.
    bool made = false;
    // The lambda ignores the text, so a line for a table already present would count too; the
    // check for a missing root comes first for that reason.
    ensureSamples(Servers::Leave, [&made](const std::string &) { made = true; });
    return made;
#endif
}

} // namespace sampletables
