// The drive letters that stand for directories here, as a drive box lists them.
#pragma once

#include <QChar>
#include <QList>
#include <QString>

struct TMappedDrive
{
    QChar Letter; // upper case
    QString Root; // the directory it stands for
};

// The mapped letters in order, each with its directory.
QList<TMappedDrive> MappedDrives();
