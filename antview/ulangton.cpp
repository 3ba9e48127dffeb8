// The ant window's handler: the walk runs to its end inside the click, on the paint box's canvas.
#include "ulangton.h"

#include "LangtonWalk.h"

TForm1 *Form1 = nullptr;

TForm1::TForm1()
    : TForm(QStringLiteral("ulangton"))
{
}

void TForm1::Button1Click(QObject *)
{
    WalkLangtonAnt(*PaintBox1->Canvas, PaintBox1->width(), PaintBox1->height());
}
