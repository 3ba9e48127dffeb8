// datbrowser: the record editor (the main window) and the hidden table grid window.
#include "Dat_u2.h"
#include "Dat_u3.h"
#include "TApplication.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    Application->CreateForm(Form2);
    Application->CreateForm(Form3);
    return Application->Run();
}
