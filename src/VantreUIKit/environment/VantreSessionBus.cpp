/*
 * Tests for an announced bus before asking Qt for the session connection, since the asking itself
 * connects. An explicit address goes straight to the connect.
 */
#include "VantreSessionBus.h"

#include <QFileInfo>

bool VantreSessionBus::announced()
{
    // Set but empty counts as unset, so the socket path is still tried.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

std::optional<QDBusConnection> VantreSessionBus::shared()
{
    if (!announced())
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // An announced bus can still refuse the connection.
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}

QDBusConnection VantreSessionBus::open(const QString &name, const QString &address)
{
    if (!address.isEmpty())
        return QDBusConnection::connectToBus(address, name);
    if (!announced())
        return QDBusConnection(name); // names no connection, so it reports itself disconnected
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}
