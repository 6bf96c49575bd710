#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// The kernel's own list of TCP sockets (/proc/net/tcp and tcp6), which shows every listener of this
// network namespace and the user that owns it, where lsof run without privileges sees only our own.
namespace KernelSocketList {

// Whether some socket listens on `port`, IPv4 or IPv6; with `uid`, one that user owns.
bool hasListener(qint64 port, std::optional<uint> uid = std::nullopt);

// The owner's uid when one line of /proc/net/tcp or tcp6 is a listening socket on `port`.
std::optional<uint> listenerUid(const QByteArray &line, qint64 port);

} // namespace KernelSocketList
