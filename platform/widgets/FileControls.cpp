// The drive box, directory list and file list.
#include "FileControls.h"

#include "Exceptions.h"

#include "Databases.h"
#include "Drives.h"
#include "TApplication.h"

#include <QCollator>
#include <QDir>
#include <QKeyEvent>
#include <QLocale>
#include <QRegularExpression>
#include <QFileInfo>

namespace {

// Names in the order a person of the locale expects: "ümlaut.db" beside "Umlaut.db", not after
// "Zeta.db"; case does not count. Where the system names no language (the C locale), the
// program's own, German, decides.
QStringList sortedForPeople(QStringList names)
{
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::German, QLocale::Germany) : QLocale();
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(), [&collator](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    });
    return names;
}

} // namespace

TFileListBox::TFileListBox(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] { guarded([this] { selectionChanged(); }); });
}

void TFileListBox::SetMask(const QString &mask)
{
    m_mask = mask;
    if (m_shown)
        Update();
}

void TFileListBox::SetDirectory(const QString &directory)
{
    m_directory = ShownDirectory(directory);
    if (m_shown)
        Update();
}

void TFileListBox::SetItemHeight(int height)
{
    m_itemHeight = height;
    Update();
}

void TFileListBox::showEvent(QShowEvent *event)
{
    QListWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        Update();
    }
}

// With nothing picked, the first arrow key picks the entry the list shows as current (the first,
// once the list has the focus) instead of stepping past it.
void TFileListBox::keyPressEvent(QKeyEvent *event)
{
    const bool arrow = event->key() == Qt::Key_Down || event->key() == Qt::Key_Up;
    if (arrow && event->modifiers() == Qt::NoModifier && selectedItems().isEmpty() && currentItem()) {
        currentItem()->setSelected(true);
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TFileListBox::Update()
{
    if (!m_shown)
        return;
    m_reading = true;
    clear();
    // Masks match without regard to case, as on the original platform, whatever the file system;
    // hidden files stay out. No mask, no files (QDir would list every file).
    const QStringList masks = m_mask.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // A server that cannot be asked shows no files: never the local folder's, which a run would
    // not reach.
    QStringList names;
    guarded([&] { names = files(masks); });
    for (const QString &name : names) {
        auto *item = new QListWidgetItem(name, this);
        item->setSizeHint(QSize(0, m_itemHeight));
    }
    setCurrentRow(-1);
    clearSelection();
    m_reading = false;
    m_reported.clear();
    emit OnChange();
}

QStringList TFileListBox::files(const QStringList &masks) const
{
    // A server directory shows its database's tables as the table files they stand for.
    if (const std::optional<QStringList> tables = ServerTableFiles(m_directory)) {
        QStringList shown;
        for (const QString &table : *tables) {
            for (const QString &mask : masks) {
                const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(mask),
                                                 QRegularExpression::CaseInsensitiveOption);
                if (pattern.match(table).hasMatch()) {
                    shown << table;
                    break;
                }
            }
        }
        shown.sort(Qt::CaseInsensitive);
        return shown;
    }
    // A directory that stands above a server database alone has no folder and no files.
    const QString native = NativeDirectory(m_directory);
    QStringList matching;
    if (!masks.isEmpty() && !native.isEmpty()) {
        for (const QFileInfo &file : QDir(native).entryInfoList(masks, QDir::Files))
            matching << file.fileName();
    }
    return sortedForPeople(matching);
}

QString TFileListBox::FileName() const
{
    const QList<QListWidgetItem *> selected = selectedItems();
    if (selected.isEmpty())
        return QString();
    return FileInDirectory(m_directory, selected.first()->text());
}

void TFileListBox::selectionChanged()
{
    if (m_reading)
        return;
    const QString name = FileName();
    if (name == m_reported)
        return;
    m_reported = name;
    emit OnChange();
}

TDirectoryListBox::TDirectoryListBox(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemDoubleClicked, this, &TDirectoryListBox::open);
    SetDirectory(QDir::currentPath());
}

void TDirectoryListBox::open(QListWidgetItem *item)
{
    guarded([this, item] { SetDirectory(item->data(Qt::UserRole).toString()); });
}

void TDirectoryListBox::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && currentItem()) {
        open(currentItem());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TDirectoryListBox::SetDirectory(const QString &directory)
{
    const QString clean = ShownDirectory(directory);
    if (clean == m_directory && count() > 0)
        return;
    m_directory = clean;
    fill();
    if (m_fileList)
        m_fileList->SetDirectory(m_directory);
    emit OnChange();
}

void TDirectoryListBox::SetFileList(TFileListBox *fileList)
{
    m_fileList = fileList;
    if (fileList)
        fileList->SetDirectory(m_directory);
}

void TDirectoryListBox::SetItemHeight(int height)
{
    m_itemHeight = height;
    fill();
}

void TDirectoryListBox::StartAt(const QString &directory)
{
    if (OnADrive(m_directory))
        return;
    const QString shown = ShownDirectory(directory);
    if (OnADrive(shown) && DirectoryExists(shown))
        SetDirectory(shown);
}

// The path from the drive's root down, indented by depth, then the subdirectories one step further
// in.
void TDirectoryListBox::fill()
{
    clear();
    QStringList chain;
    for (QString directory = m_directory; !directory.isEmpty(); directory = ParentDirectory(directory))
        chain.prepend(directory);
    auto add = [this](const QString &path, int depth, bool open) {
        auto *item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + (open ? QStringLiteral("▾ ") : QStringLiteral("▸ "))
                                             + DirectoryName(path),
                                         this);
        item->setData(Qt::UserRole, path);
        item->setSizeHint(QSize(0, m_itemHeight));
        return item;
    };
    QListWidgetItem *current = nullptr;
    for (int depth = 0; depth < chain.size(); ++depth)
        current = add(chain.at(depth), depth, true);
    for (const QString &subdirectory : sortedForPeople(Subdirectories(m_directory)))
        add(FileInDirectory(m_directory, subdirectory), int(chain.size()), false);
    setCurrentItem(current);
}

TDriveComboBox::TDriveComboBox(QWidget *parent)
    : QComboBox(parent)
{
    // A drive names the folder it stands for, where that is not the drive itself and is there (a
    // drive of server databases alone has none).
    for (const TDrive &drive : Drives()) {
        const bool itself = drive.Native.isEmpty() || drive.Native == drive.Root || !QFileInfo(drive.Native).isDir();
        addItem(itself ? drive.Root.left(drive.Root.size() > 1 ? 2 : 1)
                       : QStringLiteral("%1  %2").arg(drive.Root.left(2), drive.Native),
                drive.Root);
        m_native << drive.Native;
        m_current << drive.Root;
    }
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        guarded([this, index] { chosen(index); });
    });
}

QStringList TDriveComboBox::Roots() const
{
    QStringList roots;
    for (int i = 0; i < count(); ++i)
        roots << itemData(i).toString();
    return roots;
}

void TDriveComboBox::SetDirList(TDirectoryListBox *dirList)
{
    if (m_dirList)
        disconnect(m_dirList, nullptr, this, nullptr);
    m_dirList = dirList;
    if (dirList) {
        connect(dirList, &TDirectoryListBox::OnChange, this, [this] { directoryChanged(); });
        directoryChanged();
    }
}

// The drive whose root holds directory.
int TDriveComboBox::driveOf(const QString &directory) const
{
    return int(Roots().indexOf(DriveRootOf(directory)));
}

void TDriveComboBox::directoryChanged()
{
    const QString directory = m_dirList->Directory();
    const int drive = driveOf(directory);
    if (drive < 0)
        return;
    m_current[drive] = directory;
    setCurrentIndex(drive);
}

void TDriveComboBox::chosen(int index)
{
    if (index < 0 || index >= m_current.size())
        return;
    const QString root = itemData(index).toString();
    if (!DirectoryExists(root)) {
        // A drive mapped to a folder that is not there, and no server database on it: the drive
        // chosen before stays.
        if (m_dirList)
            directoryChanged();
        throw Exception(QStringLiteral("Das Laufwerk %1: ist keinem vorhandenen Verzeichnis zugeordnet (%2 fehlt)")
                            .arg(root.at(0).toUpper(), m_native.at(index)));
    }
    // A directory gone since it was last shown gives way to the drive's root.
    const QString current = DirectoryExists(m_current.at(index)) ? m_current.at(index) : root;
    if (m_dirList)
        m_dirList->SetDirectory(current);
    emit OnChange();
}
