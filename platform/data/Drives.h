// Drives and directories as the file controls show them: one tree of the drives, their folders
// and the server databases that the database map puts on them. Below a drive a directory is
// written with its letter and backslashes ("c:\quenbrix\kelmor"), as everything else in the
// program names it; the host's own folders, outside every drive, natively ("/home/anna"). A
// directory that the map puts on a server is there, with the directories above it, whether or
// not a folder exists for it.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct TDrive
{
    QString Root;   // "c:\" for a drive, "/" for the host's file system
    QString Native; // the folder that a drive stands for; "" where it has none (servers alone)
};

// The host's root first, then each drive that is mapped or that the database map names.
QList<TDrive> Drives();

// directory (native, or with a drive letter) in the form the file controls show: a native path
// below a drive's folder with that drive's letter; "." and ".." resolved, never above a root; each
// part of a drive path spelt as on disk or in the map where it differs in case alone.
QString ShownDirectory(const QString &directory);
// True for a directory written with a drive letter.
bool OnADrive(const QString &shown);
// "c:\" or "/".
QString DriveRootOf(const QString &shown);
// The directory above, "" for a root.
QString ParentDirectory(const QString &shown);
// The last part of the path; a root names itself.
QString DirectoryName(const QString &shown);
// The directories one step below: the folders on disk (hidden ones left out) and the next step
// towards each server database below it.
QStringList Subdirectories(const QString &shown);
// A folder on disk, a server database, or a directory above one.
bool DirectoryExists(const QString &shown);
// The folder on disk; "" where there is none.
QString NativeDirectory(const QString &shown);
// The native path of a directory written natively or with a drive letter, whether or not it
// exists. Throws EDBEngineError for a letter that the drive map does not name.
QString NativePath(const QString &directory);
// A file's full name in the directory: one separator between them, a drive's backslash or "/".
QString FileInDirectory(const QString &shown, const QString &name);
