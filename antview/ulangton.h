// The ant window: a paint area and a button whose click draws the whole walk.
#pragma once

#include "TButton.h"
#include "TForm.h"
#include "TPaintBox.h"

class TForm1 : public TForm
{
    Q_OBJECT
    Q_PROPERTY(TPaintBox *PaintBox1 MEMBER PaintBox1)
    Q_PROPERTY(TButton *Button1 MEMBER Button1)

public:
    TForm1();

    TPaintBox *PaintBox1 = nullptr;
    TButton *Button1 = nullptr;

public slots:
    void Button1Click(QObject *Sender);
};

extern TForm1 *Form1;
