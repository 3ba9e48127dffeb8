// A small tmpfs for one test, where the machine lets this process mount (root does, in a
// container as on the build machine): a disk that fills up, or a file system made read-only,
// which even root cannot write.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <sys/mount.h>

class SmallDisk
{
public:
    SmallDisk(const QString &path, const char *size) : m_path(path.toLocal8Bit())
    {
        QDir().mkpath(path);
        m_mounted = ::mount("tmpfs", m_path.constData(), "tmpfs", 0, size) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    bool makeReadOnly() { return ::mount(nullptr, m_path.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

private:
    QByteArray m_path;
    bool m_mounted = false;
};
