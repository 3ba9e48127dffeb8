// A small tmpfs for one test, where the machine lets this process mount (root does, in a
// container as on the build machine): a disk that fills up, or a file system made read-only,
// which even root cannot write.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <QTest>

#include <sys/mount.h>
#include <unistd.h>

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

// Skips the test where this process may not mount the disk, and fails it for root, which always
// may: the tests run as root, where a quiet skip would hide what the test is for.
#define SKIP_UNLESS_MOUNTED(disk)                                                                    \
    do {                                                                                             \
        if (!(disk).mounted()) {                                                                     \
            QVERIFY2(::geteuid() != 0, "root may mount the small disk");                             \
            QSKIP("this process may not mount a file system");                                       \
        }                                                                                            \
    } while (false)
