// Drives: the engine's drive map and database map as one tree of directories.
#include "Drives.h"

#include "DBErrors.h"

#include "common/DatabaseMap.h"
#include "common/EngineError.h"
#include "common/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QChar Backslash = QLatin1Char('\\');

bool isDrivePath(const QString &path)
{
    return engine::hasDriveLetter(path.toStdString());
}

QString folded(const QString &name)
{
    return QString::fromStdString(engine::foldCase(name.toStdString()));
}

// A drive's folder, made absolute and clean; "" where the letter stands for none.
QString driveFolder(QChar letter)
{
    const QString root = QString::fromStdString(engine::driveRoot(char(letter.toLatin1())));
    return root.isEmpty() ? QString() : QDir::cleanPath(QDir(root).absolutePath());
}

QStringList partsOf(const QString &path)
{
    return path.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
}

// A drive path's parts with "." and ".." taken as the drive map takes them: never above the root.
QStringList withoutSteps(const QStringList &parts)
{
    QStringList clean;
    for (const QString &part : parts) {
        if (part == QLatin1String("..") && !clean.isEmpty())
            clean.removeLast();
        else if (part != QLatin1String(".") && part != QLatin1String(".."))
            clean << part;
    }
    return clean;
}

// "c:\a\b" from its letter and parts.
QString drivePath(QChar letter, const QStringList &parts)
{
    return letter.toLower() + QStringLiteral(":\\") + parts.join(Backslash);
}

// The directories of the database map, each as the file controls show it. A map that cannot be
// read puts nothing on the tree: its fault shows where a data set opens on it.
QStringList serverDirectories()
{
    QStringList directories;
    try {
        for (const engine::ServerDatabase &database : engine::DatabaseMap::current().databases()) {
            const QString written = QString::fromStdString(database.directory);
            // Native paths are compared as they stand: nothing in them resolves without regard to case.
            if (isDrivePath(written))
                directories << drivePath(written.at(0), withoutSteps(partsOf(written.mid(2))));
            else if (written.startsWith(QLatin1Char('/'))) {
                directories << QDir::cleanPath(written);
            }
        }
    } catch (const engine::EngineError &) {
    }
    return directories;
}

// The parts of shown below its root.
QStringList partsBelowRoot(const QString &shown)
{
    return partsOf(OnADrive(shown) ? shown.mid(2) : shown);
}

// Whether the shown directory below lies in (or is) the shown directory above.
bool within(const QString &below, const QString &above)
{
    if (OnADrive(below) != OnADrive(above))
        return false;
    const QString b = OnADrive(below) ? folded(below) : below;
    QString a = OnADrive(above) ? folded(above) : above;
    if (b == a)
        return true;
    if (!a.endsWith(OnADrive(above) ? Backslash : QLatin1Char('/')))
        a += OnADrive(above) ? Backslash : QLatin1Char('/');
    return b.startsWith(a);
}

// The name in names that name stands for without regard to case: exact first, else the only
// match; "" where there is none or several.
QString spelled(const QStringList &names, const QString &name)
{
    if (names.contains(name))
        return name;
    QString match;
    for (const QString &candidate : names) {
        if (folded(candidate) != folded(name))
            continue;
        if (!match.isEmpty())
            return QString();
        match = candidate;
    }
    return match;
}

} // namespace

QList<TDrive> Drives()
{
    QList<TDrive> drives;
#ifdef _WIN32
    for (const QFileInfo &drive : QDir::drives())
        drives.push_back({QDir::toNativeSeparators(drive.absolutePath()).toLower(), drive.absolutePath()});
#else
    drives.push_back({QStringLiteral("/"), QStringLiteral("/")});
    QString letters;
    for (char letter : engine::mappedDrives())
        letters += QChar::fromLatin1(letter);
    for (const QString &directory : serverDirectories()) {
        if (OnADrive(directory) && !letters.contains(directory.at(0).toUpper()))
            letters += directory.at(0).toUpper();
    }
    std::sort(letters.begin(), letters.end());
    for (QChar letter : letters)
        drives.push_back({letter.toLower() + QStringLiteral(":\\"), driveFolder(letter)});
#endif
    return drives;
}

bool OnADrive(const QString &shown)
{
#ifdef _WIN32
    Q_UNUSED(shown);
    return true;
#else
    return isDrivePath(shown);
#endif
}

QString ShownDirectory(const QString &directory)
{
#ifdef _WIN32
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(directory).absolutePath()));
#else
    QChar letter;
    QStringList parts;
    if (isDrivePath(directory)) {
        letter = directory.at(0).toLower();
        parts = partsOf(directory.mid(2));
    } else {
        // A native path inside a drive's folder is that drive's: the deepest folder wins.
        const QString native = QDir::cleanPath(QDir(directory).absolutePath());
        QString deepest;
        for (char mapped : engine::mappedDrives()) {
            const QString folder = driveFolder(QChar::fromLatin1(mapped));
            const bool inside = native == folder || native.startsWith(folder == QLatin1String("/") ? folder : folder + QLatin1Char('/'));
            if (!folder.isEmpty() && inside && folder.size() > deepest.size()) {
                deepest = folder;
                letter = QChar::fromLatin1(mapped).toLower();
            }
        }
        if (letter.isNull())
            return native;
        parts = partsOf(native.mid(deepest.size()));
    }
    // Each part spelt as the folder on disk or the map spells it, where it differs in case alone.
    QStringList clean;
    for (const QString &part : withoutSteps(parts)) {
        const QString named = spelled(Subdirectories(drivePath(letter, clean)), part);
        clean << (named.isEmpty() ? part : named);
    }
    return drivePath(letter, clean);
#endif
}

QString DriveRootOf(const QString &shown)
{
    return OnADrive(shown) ? shown.left(2) + Backslash : QStringLiteral("/");
}

QString ParentDirectory(const QString &shown)
{
    QStringList parts = partsBelowRoot(shown);
    if (parts.isEmpty())
        return QString();
    parts.removeLast();
    if (OnADrive(shown))
        return drivePath(shown.at(0), parts);
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

QString DirectoryName(const QString &shown)
{
    const QStringList parts = partsBelowRoot(shown);
    return parts.isEmpty() ? DriveRootOf(shown) : parts.last();
}

QStringList Subdirectories(const QString &shown)
{
    QStringList names;
    const QString native = NativeDirectory(shown);
    if (!native.isEmpty())
        names = QDir(native).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The next step towards each server database below, unless a folder is there by that name.
    const int depth = int(partsBelowRoot(shown).size());
    for (const QString &server : serverDirectories()) {
        if (!within(server, shown))
            continue;
        const QStringList parts = partsBelowRoot(server);
        if (parts.size() <= depth)
            continue;
        const QString next = parts.at(depth);
        const bool listed = OnADrive(shown) ? !spelled(names, next).isEmpty() : names.contains(next);
        if (!listed)
            names << next;
    }
    return names;
}

bool DirectoryExists(const QString &shown)
{
    const QString native = NativeDirectory(shown);
    if (!native.isEmpty())
        return true;
    const QStringList servers = serverDirectories();
    return std::any_of(servers.begin(), servers.end(), [&](const QString &server) { return within(server, shown); });
}

QString NativeDirectory(const QString &shown)
{
    QString native;
    if (!OnADrive(shown)) {
        native = shown;
    } else {
        try {
            native = QString::fromStdString(engine::resolvePath(shown.toStdString()));
        } catch (const engine::EngineError &) {
            return QString(); // a letter that the map names alone
        }
    }
    return QFileInfo(native).isDir() ? native : QString();
}

QString NativePath(const QString &directory)
{
    return engineCall([&] { return QString::fromStdString(engine::resolvePath(directory.toStdString())); });
}

QString FileInDirectory(const QString &shown, const QString &name)
{
    const QChar separator = OnADrive(shown) ? Backslash : QLatin1Char('/');
    return shown.endsWith(separator) ? shown + name : shown + separator + name;
}
