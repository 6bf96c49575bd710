#pragma once

namespace VantreIconExporter {

// One file of the desktop icon set: its name and its side in pixels.
struct IconFile {
    const char *name;
    int pixels;
};

} // namespace VantreIconExporter
