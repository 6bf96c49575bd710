#pragma once

#include <QString>

namespace TarnwickToolingModes {

enum class Mode { exportIcon, renderPreview };

// The mode the command line chose and the directory it writes into.
struct Selection {
    Mode mode;
    QString directory;
    bool operator==(const Selection &) const = default;
};

} // namespace TarnwickToolingModes
