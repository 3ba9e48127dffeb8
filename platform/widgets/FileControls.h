// The file controls of the original platform: a drive box, a directory list and a file list,
// chained so that choosing a drive or a directory re-reads the files. On systems without drive
// letters the drive box lists the file system root and the drives, mapped or named by the database
// map. Below a drive every directory is shown and given in drive-letter form (c:\quenbrix\kelmor),
// a server database as a directory of its tables, whether or not a folder stands for it.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QPointer>

class TFileListBox;
class TDirectoryListBox;

// Lists the plain files of a directory that match its mask without regard to case: no
// directories, no hidden or system files, sorted, each name spelled as the file system returns
// it. Every re-read ends with nothing selected and reports a change; so does picking an entry
// other than the one last reported. It reads nothing before it is first shown.
class TFileListBox : public QListWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Mask READ Mask WRITE SetMask)
    Q_PROPERTY(QString Directory READ Directory WRITE SetDirectory)
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)

public:
    explicit TFileListBox(QWidget *parent);

    QString Mask() const { return m_mask; }
    void SetMask(const QString &mask);
    QString Directory() const { return m_directory; }
    void SetDirectory(const QString &directory);
    int ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int height);
    // The directory, a separator unless it ends with one (a backslash below a drive), and the
    // selected name; "" for none.
    QString FileName() const;
    // Re-reads the directory.
    void Update();

signals:
    void OnChange();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void selectionChanged();
    // The names to show, sorted. Throws where a server directory's server cannot be asked.
    QStringList files(const QStringList &masks) const;

    QString m_mask = QStringLiteral("*.*");
    QString m_directory;
    QString m_reported;
    int m_itemHeight = 16;
    bool m_reading = false;
    bool m_shown = false;
};

// Shows the path from its drive's root down to its directory, then that directory's subdirectories. A
// double click, or Enter, makes a line the directory; a single click or the arrow keys only select
// it. Every change of directory reaches its file list.
class TDirectoryListBox : public QListWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Directory READ Directory WRITE SetDirectory)
    Q_PROPERTY(TFileListBox *FileList READ FileList WRITE SetFileList)
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)

public:
    // Starts at the process's current directory.
    explicit TDirectoryListBox(QWidget *parent);

    QString Directory() const { return m_directory; }
    void SetDirectory(const QString &directory);
    // Where the list stands outside every drive (the process started in a home folder, say),
    // moves it to directory, a drive's directory that exists; else leaves it where it is.
    void StartAt(const QString &directory);
    TFileListBox *FileList() const { return m_fileList; }
    void SetFileList(TFileListBox *fileList);
    int ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int height);

signals:
    void OnChange();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fill();
    void open(QListWidgetItem *item);

    QString m_directory;
    QPointer<TFileListBox> m_fileList;
    int m_itemHeight = 16;
};

// Lists the drives; choosing one switches its directory list to that drive's current directory
// (the last one shown there, at first its root).
class TDriveComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(TDirectoryListBox *DirList READ DirList WRITE SetDirList)

public:
    explicit TDriveComboBox(QWidget *parent);

    TDirectoryListBox *DirList() const { return m_dirList; }
    void SetDirList(TDirectoryListBox *dirList);
    // The root directory of each entry ("/", "c:\"), in the order shown.
    QStringList Roots() const;

signals:
    void OnChange();

private:
    void chosen(int index);
    void directoryChanged();
    int driveOf(const QString &directory) const;

    QPointer<TDirectoryListBox> m_dirList;
    QStringList m_native;  // each drive's folder, "" for none
    QStringList m_current; // each drive's current directory
};
