#pragma once

// Helpers shared by the core's tests: real listener processes and small tool scripts from the
// common test support, and a filter over scan results.

#include "PortRecords.h"
#include "TestListener.h"
#include "TestScript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/mount.h>
#include <unistd.h>

namespace CoreTest {

using TestSupport::Listener;
using TestSupport::writeScript;

inline QList<PortEntry> entriesOfPid(const QList<PortEntry> &entries, qint32 pid)
{
    QList<PortEntry> out;
    for (const PortEntry &e : entries) {
        if (e.pid == pid)
            out.append(e);
    }
    return out;
}

// A small tmpfs mounted on a temporary directory while the object lives: a disk that a test can
// fill. Mounting needs root (CAP_SYS_ADMIN); where it is refused, isMounted() is false and
// error() says why.
class SmallDisk {
public:
    explicit SmallDisk(int kib)
    {
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0755";
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData())
            == 0)
            m_mounted = true;
        else
            m_error = qt_error_string(errno);
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString path() const { return m_dir.path(); }

    // Writes a filler file until the disk is full; returns whether it got there.
    bool fill() const
    {
        QFile filler(QDir(m_dir.path()).filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) { }
        return filler.error() == QFileDevice::ResourceError;
    }
    bool free() const { return QFile::remove(QDir(m_dir.path()).filePath(QStringLiteral("filler"))); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};

// Copies `program` into a temporary directory that every user may enter, so that a test running
// as root can start it as another user wherever the build tree lives (/root is closed to them).
// The copy must not need its build tree: a program linked to the core statically, for one.
class SharedCopy {
public:
    explicit SharedCopy(const QString &program)
    {
        m_path = QDir(m_dir.path()).filePath(QFileInfo(program).fileName());
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther;
        if (!QFile::copy(program, m_path) || !QFile::setPermissions(m_path, open)
            || !QFile::setPermissions(m_dir.path(), open))
            m_path.clear();
    }
    QString path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace CoreTest
