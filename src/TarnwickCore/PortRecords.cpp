#include "PortRecords.h"

#include "PortAddress.h"

#include <algorithm>

QString PortEntry::id() const
{
    return QString::number(port) + QLatin1Char('-') + QString::number(pid);
}

bool PortEntry::operator==(const PortEntry &other) const
{
    return port == other.port && pid == other.pid && pids == other.pids && process == other.process
        && command == other.command && memoryMB == other.memoryMB && isDev == other.isDev
        && isProtected == other.isProtected && addresses == other.addresses && user == other.user && cwd == other.cwd;
}

bool PortEntry::isReachableFromNetwork() const
{
    return std::any_of(
        addresses.cbegin(), addresses.cend(), [](const QString &address) { return !PortAddress::isLoopback(address); });
}

int PortSnapshot::devCount() const
{
    return int(std::count_if(entries.cbegin(), entries.cend(), [](const PortEntry &e) { return e.isDev; }));
}

bool PortSnapshot::operator==(const PortSnapshot &other) const
{
    return entries == other.entries && protectedPorts == other.protectedPorts;
}
