#pragma once

#include "PortRecords.h"
#include "PortStateFileStamp.h"
#include "PortStateFileTypes.h"
#include "TarnwickResult.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The state file, state.json in the configuration directory: the locked ports.
namespace PortStateFile {

// Larger state files count as invalid: a list of every port fits in a tenth of this.
inline constexpr qint64 kMaxBytes = 1024 * 1024;

// The file's JSON text: {"protected_ports": [integers]} and nothing else; nothing when the bytes
// are anything else. parse(encode(state)) gives the state back unchanged.
std::optional<PortState> parse(const QByteArray &bytes);
QByteArray encode(const PortState &state);

// Never fails: anything but a regular file of at most kMaxBytes holding valid text gives the empty
// state. A FIFO, a device or a link to one is never opened for longer than a stat.
PortState load(const QString &path);
// load(), telling an unreadable file from a missing one or one that is no regular file.
Loaded read(const QString &path);
// Moves the file at `path` to "<path>.invalid", replacing an earlier one there, so that a file the
// user can still mend is never overwritten. Gives the new path; saveFailed when it cannot be moved.
TarnwickResult<QString> setAside(const QString &path);

// Replaces the file atomically (a temporary file beside it, written, synced and renamed over it),
// so a failure at any step leaves the old file as it was. A symbolic link at `path` is replaced by
// the file, its target never written. A failure is saveFailed with the system's reason.
TarnwickResult<void> store(const QString &path, const PortState &state);

Stamp stamp(const QString &path);

} // namespace PortStateFile
