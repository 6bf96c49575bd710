#pragma once

#include "VantrePopupWindow.h"

#include <QString>

#include <optional>

struct VantrePopoverHostOptions {
    // The bus for the status item; empty: the session bus of the environment.
    QString busAddress;
    // The item's Id and the stem of its icon names; empty: the application name, else the lower-cased
    // accessibility label.
    QString appId;
    // How the popup window behaves; unset: the platform's default (VantrePopupWindow::defaultMode()).
    std::optional<VantrePopupWindow::Mode> popupMode;
};
