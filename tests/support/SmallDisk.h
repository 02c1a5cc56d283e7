#pragma once

#include "tests/support/TestHelpers.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

namespace test {

// A small file system (tmpfs) mounted on a new temporary folder for as long as the object lives, and
// unmounted however the test ends: a disk that can be filled up. Mounting takes CAP_SYS_ADMIN; without it
// mounted() is false and failure() says why, for the test to skip.
//
// A run that crashed left its disks mounted: each disk's folder names the process that made it, and a new
// disk first unmounts those of processes that are gone.
class SmallDisk {
public:
    // On a new temporary folder, or on the existing folder at path (inside another disk, say).
    explicit SmallDisk(const char* size = "size=32m", const QString& path = QString())
    {
        unmountStale();
        m_path = path.isEmpty() ? makeTemporaryFolder(QStringLiteral("small disk %1").arg(::getpid())) : path;
        if (::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", 0, size) == 0)
            m_mounted = true;
        else
            m_failure = QStringLiteral("no small file system can be mounted here (%1): this needs CAP_SYS_ADMIN")
                            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString failure() const { return m_failure; }
    QString path() const { return m_path; }

    // Fills the disk to its last block with one file; makeRoom gives the room back.
    void fill()
    {
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QByteArray block(64 * 1024, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        // The last partial block too.
        const QByteArray byte(1, 'x');
        while (filler.write(byte) == 1 && filler.flush()) {
        }
    }
    void makeRoom() { QFile::remove(fillerPath()); }

    // Unmounts the disks left by processes that no longer run.
    static void unmountStale()
    {
        QFile mounts(QStringLiteral("/proc/mounts"));
        if (!mounts.open(QIODevice::ReadOnly))
            return;
        static const QRegularExpression owned(QStringLiteral("/corvale-test-[^/]*/small disk( (\\d+))?-[^/]*$"));
        for (const QByteArray& line : mounts.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() < 3 || fields.at(2) != "tmpfs")
                continue;
            // Blanks in a mount point are written as \040.
            const QString point = QString::fromLocal8Bit(QByteArray(fields.at(1)).replace("\\040", " "));
            const QRegularExpressionMatch match = owned.match(point);
            if (!match.hasMatch())
                continue;
            const pid_t owner = match.captured(2).isEmpty() ? 0 : pid_t(match.captured(2).toLongLong());
            if (owner == ::getpid() || (owner > 0 && (::kill(owner, 0) == 0 || errno != ESRCH)))
                continue;
            ::umount2(QFile::encodeName(point).constData(), MNT_DETACH);
        }
    }

private:
    QString fillerPath() const { return m_path + QStringLiteral("/filler"); }

    QString m_path;
    QString m_failure;
    bool m_mounted = false;
};

} // namespace test
