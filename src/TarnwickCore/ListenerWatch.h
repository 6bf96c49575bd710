#pragma once

#include "ListenerSocket.h"
#include "TarnwickResult.h"

// The kernel's own list of listening TCP sockets, read with one NETLINK_SOCK_DIAG dump per
// address family. It costs about a millisecond whatever the number of processes and open files,
// so a poll can ask it whether anything a full scan would see may have changed.
namespace ListenerWatch {

// Every TCP socket in state LISTEN, IPv4 and IPv6, ordered by family, address, port and inode.
// A scanFailed error when the dump cannot be made (no netlink, a kernel or filter that refuses it, a
// reply that does not come within a second); callers then fall back to scanning every time.
TarnwickResult<ListenerSockets> listeners();

// A fingerprint of the set: equal sets give equal fingerprints in any process; a socket that is
// added, removed or replaced (a new inode on the same port) changes it.
quint64 fingerprint(const ListenerSockets &sockets);

} // namespace ListenerWatch
