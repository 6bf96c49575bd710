#pragma once

#include <QDBusConnection>
#include <QString>

#include <optional>

// The one way into the session bus for everything that talks D-Bus (desktop settings, the status item, the
// single-instance guard). libdbus starts a bus of its own ("autolaunch") when none is configured; a tray
// utility must not do that, so a bus is used only when one is announced in DBUS_SESSION_BUS_ADDRESS or at
// its standard place, $XDG_RUNTIME_DIR/bus.
namespace VantreSessionBus {

// Whether a session bus is announced at all.
bool announced();

// Qt's shared session-bus connection; nullopt when no bus is announced or it cannot be reached.
std::optional<QDBusConnection> shared();

// A connection of its own, named `name`, to the bus at `address`, or to the session bus when `address` is
// empty. The connection is not connected when the session bus is asked for and none is announced.
QDBusConnection open(const QString &name, const QString &address = {});

} // namespace VantreSessionBus
