// The table grid window: the persons table in a grid, through a table object of its own. It is
// created hidden and never shown.
#pragma once

#include "TForm.h"
#include "TTable.h"

class TForm3 : public TForm
{
    Q_OBJECT
    Q_PROPERTY(TTable *Table1 MEMBER Table1)

public:
    TForm3();

    // Set by the loader to a component of this window, which the window owns and destroys only
    // with itself: the plain pointer cannot outlive what it points to.
    TTable *Table1 = nullptr;

public slots:
    void FormCreate(QObject *Sender);
};

extern TForm3 *Form3;
