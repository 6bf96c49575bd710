#pragma once

// The records of the port core: a listener (PortEntry), one scan (PortSnapshot) and what survives a
// restart (PortState). The state file's functions come with them (PortStateFile.h, included below).

#include "ContainerInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One listening TCP port and the process that owns it. When several processes hold the port (a pre-fork
// server's master and workers, or strangers sharing it through SO_REUSEPORT), the entry is the topmost
// owner's, the one a stop signals, and `pids` lists them all. A pid of 0 is a listener that the kernel
// reports but whose process this user cannot see (another user's server): it has a port, addresses
// and a user, and nothing else is known of it.
struct PortEntry {
    qint64 port = 0;
    qint32 pid = 0;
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
    // Every process that holds the port: `pid` first, then the others in ascending order. Empty without
    // a process. memoryMB is the sum over all of them.
    QList<qint32> pids;
    // When `pid` started, in clock ticks after boot (/proc/<pid>/stat), read at the scan: a stop checks it
    // so that a pid the kernel has handed to another process since is never signalled. 0 when unknown.
    quint64 startTime = 0;
    // The container that publishes this port, where an engine said so; `process` is then its name and
    // `pid` one of the engine's forwarders (0 when none can be seen), which is never signalled.
    std::optional<ContainerInfo> container;
    // The owner is a container engine's port forwarder (docker-proxy, rootlessport, ...), whether or not
    // an engine said which container it serves.
    bool isForwarded = false;

    // False for another user's listener whose process is not visible: nothing to signal.
    bool hasProcess() const { return pid != 0; }
    // How many processes beyond `pid` hold the port, for the "+N" after its name.
    int extraOwners() const { return pids.size() > 1 ? int(pids.size()) - 1 : 0; }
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
    // Whether some entry has `port`: a stop of a port's owner has worked once this is false.
    bool listsPort(qint64 port) const;
    bool operator==(const PortSnapshot &) const;
};

// What survives a restart: the ports the user locked against stopping.
struct PortState {
    QList<qint64> protectedPorts;
};

// After the records it needs, so that either header may come first.
#include "PortStateFile.h"
