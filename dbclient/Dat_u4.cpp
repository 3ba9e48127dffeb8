// The query window's handlers and its open policy.
#include "Dat_u4.h"

#include "DBErrors.h"
#include "TScreen.h"

TForm4 *Form4 = nullptr;

namespace {

// Engine errors go on to the error box; any other database error (an empty memo, a parameter
// without a value, a statement without a result set, no engine) ends the handler silently.
void openQuery(TQuery *query)
{
    try {
        query->Open();
    } catch (const EDBEngineError &) {
        throw;
    } catch (const EDatabaseError &) {
        Abort();
    }
}

} // namespace

TForm4::TForm4()
    : TForm(QStringLiteral("Dat_u4"))
{
}

void TForm4::FormCreate(QObject *)
{
    Form4->SetTop(0);
    Form4->SetLeft(0);
    Form4->SetWidth(Screen->Width());
    Form4->SetHeight(Screen->Height());
    // A working directory outside every drive (a start from the menu, in the home folder) holds
    // no table files of the program's: the file controls start where the query's tables are.
    DirectoryListBox1->StartAt(Query1->DatabaseName());
    Query1->SetSQL(Memo1->Lines());
    openQuery(Query1);
}

void TForm4::SpeedButton1Click(QObject *)
{
    Query1->Close();
    Query1->SetSQL(Memo1->Lines());
    openQuery(Query1);
}

// The file's name goes between double quotes with every double quote in it doubled, so that no
// file name can end the quoted name early; the memo's whole first line is replaced.
void TForm4::FileListBox1Change(QObject *)
{
    QString name = FileListBox1->FileName();
    name.replace(QLatin1Char('"'), QLatin1String("\"\""));
    Memo1->SetLine(0, QStringLiteral("SELECT * FROM \"") + name + QLatin1Char('"'));
}

void TForm4::SpeedButton2Click(QObject *)
{
    Form4->Close();
}
