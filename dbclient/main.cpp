// datbrowser: the record editor (the main window), the hidden table grid window and the query
// window, created in that order.
#include "Dat_u2.h"
#include "Dat_u3.h"
#include "Dat_u4.h"
#include "TApplication.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    Application->CreateForm(Form2);
    Application->CreateForm(Form3);
    Application->CreateForm(Form4);
    return Application->Run();
}
