// The record editor: one person of the persons table at a time, a navigator bar, and buttons for
// the query window and to end the program.
#pragma once

#include "TForm.h"
#include "TTable.h"

class TForm2 : public TForm
{
    Q_OBJECT
    Q_PROPERTY(TTable *Table1 MEMBER Table1)

public:
    TForm2();

    // Set by the loader to a component of this window, which the window owns and destroys only
    // with itself: the plain pointer cannot outlive what it points to.
    TTable *Table1 = nullptr;

public slots:
    void FormCreate(QObject *Sender);
    void SpeedButton1Click(QObject *Sender);
    void SpeedButton2Click(QObject *Sender);
};

extern TForm2 *Form2;
