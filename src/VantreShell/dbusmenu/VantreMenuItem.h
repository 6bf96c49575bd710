#pragma once

#include <QString>

#include <functional>

// One entry of a tray menu. An empty label makes a separator.
struct VantreMenuItem {
    QString label;
    std::function<void()> triggered;
    bool enabled = true;

    bool isSeparator() const { return label.isEmpty(); }
};
