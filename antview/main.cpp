// antwalk: one window whose button draws the walk of Langton's ant.
#include "TApplication.h"
#include "ulangton.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    Application->CreateForm(Form1);
    return Application->Run();
}
