// datbrowser: the record editor (the main window), the hidden table grid window and the query
// window, created in that order.
#include "DBErrors.h"
#include "SampleTables.h"
#include "TApplication.h"
#include "Windows.h"

#include <exception>

namespace {

const TProgramInfo Program{
    "datbrowser",
    "Ein Satzeditor über die Personentabelle namen.db im Verzeichnis c:\\quenbrix\\kelmor\\database und\n"
    "ein Abfragefenster, das SQL über Tabellendateien ausführt (seine Startabfrage liest WOERTER.DB in\n"
    "c:\\quenbrix\\kelmor\\tarvelon). Eine Tabellendatei ist eine SQLite-3-Datei mit einer Tabelle.\n\n"
    "Laufwerke: Jeder Laufwerksbuchstabe steht für ein Verzeichnis, C: für DATBROWSER_DRIVE_C (ebenso\n"
    "für andere Buchstaben), sonst für $XDG_DATA_HOME/datbrowser/drive_c\n"
    "(~/.local/share/datbrowser/drive_c). Fehlt dieses Verzeichnis beim ersten Start, legt datbrowser\n"
    "dort die Beispieltabellen an, wie maketables es tut.\n\n"
    "Datenbankserver: ~/.config/datbrowser/databases.ini (oder die Datei, die DATBROWSER_DATABASES\n"
    "nennt) ordnet Verzeichnisse einer PostgreSQL-Datenbank zu, etwa\n"
    "  [c:\\quenbrix\\kelmor\\database]\n"
    "  server = dbname=personal\n"
    "Die Angabe server ist eine libpq-Verbindungsangabe; ~/.pgpass, Dienstdateien und die Variablen\n"
    "PGHOST, PGUSER, PGPASSWORD usw. gelten wie bei psql. Fehlt ein Paßwort, fragt der Dialog\n"
    "\"Paßwort eingeben\" danach; es wird nirgends gespeichert.\n\n"
    "Optionen:\n"
    "  -h, --help     zeigt diese Hilfe und endet\n"
    "  -v, --version  zeigt die Version und endet\n\n"
    "Rückgabewert: 0, nach einem falschen Aufruf 2. Mehr in datbrowser(1).\n",
};

// A new user's first start: the sample tables where drive C: is to be, so that the windows open on
// something rather than on three boxes about missing directories.
void firstStart()
{
    try {
        engineCall([] { sampletables::makeOnFirstStart(); });
    } catch (const Exception &) {
        throw;
    } catch (const std::exception &error) {
        throw EDatabaseError(QStringLiteral("Die Beispieltabellen können nicht angelegt werden: %1")
                                 .arg(QString::fromLocal8Bit(error.what())));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    TApplication application(argc, argv, Program);
    guarded(firstStart);
    createWindows();
    return Application->Run();
}
