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
QFileInfoList sortedForPeople(QFileInfoList entries)
{
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::German, QLocale::Germany) : QLocale();
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(entries.begin(), entries.end(), [&collator](const QFileInfo &a, const QFileInfo &b) {
        return collator.compare(a.fileName(), b.fileName()) < 0;
    });
    return entries;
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
    m_directory = QDir::cleanPath(directory);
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

void TFileListBox::Update()
{
    if (!m_shown)
        return;
    m_reading = true;
    clear();
    // Masks match without regard to case, as on the original platform, whatever the file system;
    // hidden files stay out. No mask, no files (QDir would list every file).
    const QStringList masks = m_mask.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // A server directory shows its database's tables as the table files they stand for.
    std::optional<QStringList> tables;
    guarded([&] { tables = ServerTableFiles(m_directory); });
    if (tables) {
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
        for (const QString &table : shown) {
            auto *item = new QListWidgetItem(table, this);
            item->setSizeHint(QSize(0, m_itemHeight));
        }
    } else {
        const QFileInfoList matching =
            masks.isEmpty() ? QFileInfoList() : QDir(m_directory).entryInfoList(masks, QDir::Files);
        for (const QFileInfo &file : sortedForPeople(matching)) {
            auto *item = new QListWidgetItem(file.fileName(), this);
            item->setSizeHint(QSize(0, m_itemHeight));
        }
    }
    setCurrentRow(-1);
    clearSelection();
    m_reading = false;
    m_reported.clear();
    emit OnChange();
}

QString TFileListBox::FileName() const
{
    const QList<QListWidgetItem *> selected = selectedItems();
    if (selected.isEmpty())
        return QString();
    QString directory = QDir::toNativeSeparators(m_directory);
    if (!directory.endsWith(QDir::separator()))
        directory += QDir::separator();
    return directory + selected.first()->text();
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
    const QString clean = QDir::cleanPath(QDir(directory).absolutePath());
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

// The path from the root down, indented by depth, then the subdirectories one step further in.
void TDirectoryListBox::fill()
{
    clear();
    QStringList chain;
    for (QDir dir(m_directory);; dir.cdUp()) {
        chain.prepend(dir.absolutePath());
        if (dir.isRoot())
            break;
    }
    auto add = [this](const QString &path, int depth, bool open) {
        const QString name = QDir(path).isRoot() ? QDir::toNativeSeparators(path) : QFileInfo(path).fileName();
        auto *item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + (open ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) + name, this);
        item->setData(Qt::UserRole, path);
        item->setSizeHint(QSize(0, m_itemHeight));
        return item;
    };
    QListWidgetItem *current = nullptr;
    for (int depth = 0; depth < chain.size(); ++depth)
        current = add(chain.at(depth), depth, true);
    const QFileInfoList subdirectories =
        sortedForPeople(QDir(m_directory).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot));
    for (const QFileInfo &subdirectory : subdirectories)
        add(subdirectory.absoluteFilePath(), int(chain.size()), false);
    setCurrentItem(current);
}

TDriveComboBox::TDriveComboBox(QWidget *parent)
    : QComboBox(parent)
{
    for (const QFileInfo &drive : QDir::drives()) {
        addItem(QDir::toNativeSeparators(drive.absolutePath()), drive.absolutePath());
        m_current << drive.absolutePath();
    }
#ifndef _WIN32
    for (const TMappedDrive &drive : MappedDrives()) {
        const QString root = QDir::cleanPath(drive.Root);
        addItem(QStringLiteral("%1:  %2").arg(drive.Letter.toLower(), root), root);
        m_current << root;
    }
#endif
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

// The drive whose root holds directory: the longest root that is a prefix of it.
int TDriveComboBox::driveOf(const QString &directory) const
{
    int best = -1;
    qsizetype length = -1;
    for (int i = 0; i < count(); ++i) {
        const QString root = itemData(i).toString();
        const bool inside = directory == root || directory.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
        if (inside && root.size() > length) {
            best = i;
            length = root.size();
        }
    }
    return best;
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
    if (!QFileInfo(itemData(index).toString()).isDir()) {
        // A drive mapped to a directory that is not there: the drive chosen before stays.
        const QString text = itemText(index);
        if (m_dirList)
            directoryChanged();
        if (text.size() > 1 && text.at(1) == QLatin1Char(':'))
            throw Exception(QStringLiteral("Das Laufwerk %1: ist keinem vorhandenen Verzeichnis zugeordnet (%2 fehlt)")
                                .arg(text.at(0).toUpper(), itemData(index).toString()));
        throw Exception(QStringLiteral("Das Verzeichnis '%1' existiert nicht").arg(text));
    }
    if (m_dirList)
        m_dirList->SetDirectory(m_current.at(index));
    emit OnChange();
}
