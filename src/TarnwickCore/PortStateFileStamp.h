#pragma once

#include <QtGlobal>

namespace PortStateFile {

// Identifies one version of the file without reading it. Every store makes a new file, so two
// stamps differ whenever another writer has been there; a missing file has the default stamp.
struct Stamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    bool operator==(const Stamp &) const = default;
};

} // namespace PortStateFile
