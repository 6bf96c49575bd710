#pragma once

#include "PortRecords.h"

#include <QList>

#include <functional>
#include <optional>

// One row per port: a pre-fork server (a master and its workers on one inherited socket) and strangers
// sharing a port through SO_REUSEPORT are listed once, under the owner a user would stop.
namespace PortGrouping {

// The parent of a process, nothing once it has gone or for a namespace's first process.
using ParentOf = std::function<std::optional<qint32>(qint32)>;

// `entries` (one per port and pid, in display order) with the owners of each port merged into one entry:
// that of the topmost owner, the one none of whose ancestors owns the port (the lowest pid of these when
// there are several, as for strangers). It keeps the topmost's name, command line and classification,
// gains every owner's pid in `pids` (the topmost first, then ascending), the addresses of all (the
// topmost's first) and the sum of their memory. Entries without a process pass through unchanged.
// Sorted again for display.
QList<PortEntry> groupOwners(const QList<PortEntry> &entries, const ParentOf &parentOf);

// The parent from /proc/<pid>/stat.
std::optional<qint32> parentFromProc(qint32 pid);

} // namespace PortGrouping
