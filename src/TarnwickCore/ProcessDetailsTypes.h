#pragma once

#include <QtGlobal>

namespace ProcessDetails {

// The fields of /proc/<pid>/stat that tell one process from another and where it came from.
struct StatFields {
    qint32 parent = 0; // the parent's pid, 0 for a namespace's first process
    quint64 startTime = 0; // clock ticks after boot at which it started: a reused pid starts later
};

} // namespace ProcessDetails
