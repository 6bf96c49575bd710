#pragma once

#include "PortRecords.h"

// The fixed snapshot the preview images are rendered from: four development servers in display
// order, the third (postgres on 5432) locked.
namespace TarnwickSampleData {
PortSnapshot snapshot();
}
