// datbrowser: the record editor (the main window), the hidden table grid window and the query
// window, created in that order.
#include "TApplication.h"
#include "Windows.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    createWindows();
    return Application->Run();
}
