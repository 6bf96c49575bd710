#pragma once

#include "ProcessDetailsTypes.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// What /proc tells about a process beyond the tools' listings: its owner and its working directory.
// Both are cheap (a stat and a readlink); either may be unknown for another user's process.
namespace ProcessDetails {

// The real owner of the process, from the owner of /proc/<pid>.
std::optional<quint32> ownerUid(qint32 pid);

// The target of /proc/<pid>/cwd; "" when it cannot be read (another user's process without
// privileges, a process that has gone) or when the directory was deleted.
QString workingDirectory(qint32 pid);

// The login name of `uid` from the user database, or the number in decimal when it has none.
// Answers are kept for the life of the process, since a poll asks for the same few users every time.
QString userName(quint32 uid);

// The user this program runs as.
quint32 currentUid();

// Nothing once the process has gone (or /proc hides it).
std::optional<StatFields> statFields(qint32 pid);

} // namespace ProcessDetails
