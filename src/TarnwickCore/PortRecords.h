#pragma once

// The records of the port core: a listener (PortEntry), one scan (PortSnapshot) and what survives a
// restart (PortState). The state file's functions come with them (PortStateFile.h, included below).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One listening TCP port and the process that owns it. A pid of 0 is a listener that the kernel
// reports but whose process this user cannot see (another user's server): it has a port, addresses
// and a user, and nothing else is known of it.
struct PortEntry {
    qint64 port = 0;
    qint32 pid = 0;
    // Every process that owns the port's sockets (pid first), when several do; empty means pid alone.
    QList<qint32> pids;
    QString process; // short name from the port listing, "process" when it gave none
    QString command; // full command line, or the short name when the process table lacks the pid
    double memoryMB = 0; // resident memory in MiB, one decimal; 0 when unknown
    bool isDev = false;
    bool isProtected = false;
    // Local addresses of its listening sockets as lsof writes them ("127.0.0.1", "::1", "*" for a
    // wildcard), each once, in the order first seen.
    QStringList addresses;
    QString user; // the owner's user name; "" when unknown
    QString cwd; // the owner's working directory; "" when unknown (another user's process)

    // False for another user's listener whose process is not visible: nothing to signal.
    bool hasProcess() const { return pid != 0; }
    // Whether other machines can reach it: bound to a wildcard or to a non-loopback address.
    bool isReachableFromNetwork() const;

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

// After the records it needs, so that either header may come first.
#include "PortStateFile.h"
