// The table grid window's handler.
#include "Dat_u3.h"

TForm3 *Form3 = nullptr;

TForm3::TForm3()
    : TForm(QStringLiteral("Dat_u3"))
{
}

void TForm3::FormCreate(QObject *)
{
    Table1->Open();
}
