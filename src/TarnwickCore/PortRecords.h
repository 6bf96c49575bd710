#pragma once

#include <QList>
#include <QString>

// One listening TCP port and the process that owns it.
struct PortEntry {
    qint64 port = 0;
    qint32 pid = 0;
    QString process; // short name from the port listing, "process" when it gave none
    QString command; // full command line, or the short name when the process table lacks the pid
    double memoryMB = 0; // resident memory in MiB, one decimal; 0 when unknown
    bool isDev = false;
    bool isProtected = false;

    // "<port>-<pid>": unique within one scan, so views key their rows by it.
    QString id() const;
    bool operator==(const PortEntry &) const;
};

// The result of one scan: entries in display order and the locked ports as stored.
struct PortSnapshot {
    QList<PortEntry> entries;
    QList<qint64> protectedPorts;

    int devCount() const;
    bool operator==(const PortSnapshot &) const;
};

// What survives a restart: the ports the user locked against stopping.
struct PortState {
    QList<qint64> protectedPorts;
};

namespace PortStateFile {
// Never fails: anything but a valid {"protected_ports": [integers]} gives the empty state.
PortState load(const QString &path);
// Replaces the file atomically; every failure is ignored.
void store(const QString &path, const PortState &state);
} // namespace PortStateFile
