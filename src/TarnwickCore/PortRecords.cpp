/*
 * Gives entries and snapshots their row key, their equality and the simple questions asked of
 * them, computed afresh from the fields on each call.
 */
#include "PortRecords.h"

#include "PortAddress.h"

#include <algorithm>

QString PortEntry::id() const
{
    return QString::number(port) + QLatin1Char('-') + QString::number(pid);
}

bool PortEntry::operator==(const PortEntry &other) const
{
    // Compares every field, so a field added to the record must be added here too, or a change in
    // it would go unnoticed.
    return port == other.port && pid == other.pid && process == other.process && command == other.command
        && memoryMB == other.memoryMB && isDev == other.isDev && isProtected == other.isProtected
        && addresses == other.addresses && user == other.user && cwd == other.cwd && container == other.container
        && isForwarded == other.isForwarded && pids == other.pids && startTime == other.startTime;
}

bool PortEntry::isReachableFromNetwork() const
{
    // One non-loopback address is enough; an entry without addresses counts as not reachable.
    return std::any_of(
        addresses.cbegin(), addresses.cend(), [](const QString &address) { return !PortAddress::isLoopback(address); });
}

int PortSnapshot::devCount() const
{
    return int(std::count_if(entries.cbegin(), entries.cend(), [](const PortEntry &e) { return e.isDev; }));
}

bool PortSnapshot::listsPort(qint64 port) const
{
    return std::any_of(entries.cbegin(), entries.cend(), [port](const PortEntry &e) { return e.port == port; });
}

bool PortSnapshot::operator==(const PortSnapshot &other) const
{
    // Order counts: the same entries sorted differently make unequal snapshots.
    return entries == other.entries && protectedPorts == other.protectedPorts;
}
