// The query window: pick a table file, get a SELECT statement for it, run any SQL and see the
// result in a grid. Created hidden at start-up; the record editor's query button shows it.
#pragma once

#include "FileControls.h"
#include "TForm.h"
#include "TMemo.h"
#include "TQuery.h"

class TForm4 : public TForm
{
    Q_OBJECT
    Q_PROPERTY(TQuery *Query1 MEMBER Query1)
    Q_PROPERTY(TMemo *Memo1 MEMBER Memo1)
    Q_PROPERTY(TDirectoryListBox *DirectoryListBox1 MEMBER DirectoryListBox1)
    Q_PROPERTY(TFileListBox *FileListBox1 MEMBER FileListBox1)

public:
    TForm4();

    // Set by the loader to components of this window, which the window owns and destroys only
    // with itself: the plain pointers cannot outlive what they point to.
    TQuery *Query1 = nullptr;
    TMemo *Memo1 = nullptr;
    TDirectoryListBox *DirectoryListBox1 = nullptr;
    TFileListBox *FileListBox1 = nullptr;

public slots:
    void FormCreate(QObject *Sender);
    void SpeedButton1Click(QObject *Sender);
    void FileListBox1Change(QObject *Sender);
    void SpeedButton2Click(QObject *Sender);
};

extern TForm4 *Form4;
