// Drives: the engine's drive map, in the data layer's terms.
#include "Drives.h"

#include "common/Paths.h"

QList<TMappedDrive> MappedDrives()
{
    QList<TMappedDrive> drives;
    for (char letter : engine::mappedDrives())
        drives.push_back({QChar(letter), QString::fromStdString(engine::driveRoot(letter))});
    return drives;
}
