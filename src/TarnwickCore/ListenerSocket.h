#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// One TCP socket in state LISTEN, as the kernel reports it for this network namespace.
struct ListenerSocket {
    // AF_INET or AF_INET6.
    int family = 0;
    // The local address in numeric form ("127.0.0.1", "0.0.0.0", "::1", "::"); the wildcard
    // address stands for every address of its family.
    QString address;
    quint16 port = 0;
    // The socket's inode: /proc/<pid>/fd/<n> of every process that holds it links to "socket:[inode]".
    quint64 inode = 0;
    // The socket's owner as the kernel records it (the user who created it, in this user namespace).
    quint32 uid = 0;

    bool operator==(const ListenerSocket &) const = default;
};

using ListenerSockets = QList<ListenerSocket>;
