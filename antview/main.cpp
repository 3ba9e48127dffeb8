// antwalk: one window whose button draws the walk of Langton's ant.
#include "TApplication.h"
#include "ulangton.h"

namespace {

// main reads no options itself; this name and help text go to TApplication together with argc and
// argv.
const TProgramInfo Program{
    "antwalk",
    "Ein Fenster, dessen Knopf den Weg von Langtons Ameise zeichnet: Die Ameise läuft von der Mitte\n"
    "des Feldes los, hinterlässt erst einen ungeordneten Fleck und dann eine schräge Straße, bis sie\n"
    "den Rand des Feldes erreicht. Der Knopf hat den Fokus, so zeichnet auch die Eingabetaste den Weg.\n"
    "Das Fenster öffnet klein; vergrößert zeigt es das ganze Feld.\n\n"
    "Optionen:\n"
    "  -h, --help     zeigt diese Hilfe und endet\n"
    "  -v, --version  zeigt die Version und endet\n\n"
    "Rückgabewert: 0, nach einem falschen Aufruf 2.\n",
};

} // namespace

int main(int argc, char *argv[])
{
    // Must be built first and outlive Run(), since the lines below reach the application through
    // the global Application pointer, which main never sets.
    TApplication application(argc, argv, Program);
    // Form1 is nullptr until this call.
    Application->CreateForm(Form1);
    return Application->Run();
}
