#pragma once

#include "PortRecords.h"

namespace PortStateFile {

// What read() found: the state, and whether the file is there but holds no state (a regular file
// that does not parse, or one over kMaxBytes); its state is then the empty one.
struct Loaded {
    PortState state;
    bool invalid = false;
};

} // namespace PortStateFile
