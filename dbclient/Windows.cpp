// Windows: the start-up of datbrowser's windows.
#include "Windows.h"

#include "Dat_u2.h"
#include "Dat_u3.h"
#include "Dat_u4.h"
#include "TApplication.h"

void createWindows()
{
    Application->CreateForm(Form2);
    Application->CreateForm(Form3);
    Application->CreateForm(Form4);
}
