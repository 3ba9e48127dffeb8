// The record editor's handlers.
#include "Dat_u2.h"

#include "Dat_u4.h"

TForm2 *Form2 = nullptr;

TForm2::TForm2()
    : TForm(QStringLiteral("Dat_u2"))
{
}

void TForm2::FormCreate(QObject *)
{
    // This goes through the global Form2, not this, so Form2 must already point at the window when
    // FormCreate runs.
    Form2->SetCaption(QStringLiteral("Brovent-Datenbank"));
    Table1->Open();
}

void TForm2::SpeedButton1Click(QObject *)
{
    Form4->Show();
}

void TForm2::SpeedButton2Click(QObject *)
{
    Close();
}
