#pragma once

#include <QByteArray>
#include <QtGlobal>

// The kernel's own list of TCP sockets (/proc/net/tcp and tcp6), which shows every listener of this
// network namespace whoever owns it, where lsof run without privileges sees only our own.
namespace KernelSocketList {

// Whether some socket listens on `port`, IPv4 or IPv6.
bool hasListener(qint64 port);

// Whether one line of /proc/net/tcp or tcp6 is a listening socket on `port`.
bool lineListensOn(const QByteArray &line, qint64 port);

} // namespace KernelSocketList
