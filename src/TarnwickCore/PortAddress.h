#pragma once

#include <QString>
#include <QStringView>

// The local address of a listening socket, in the form lsof writes it: "127.0.0.1", "::1" (no
// brackets), "*" for the wildcard of either family.
namespace PortAddress {

inline constexpr QChar kWildcard = u'*';

// The address part of an lsof socket name ("*:3000", "127.0.0.1:5432", "[::1]:8080"): the text before
// the last colon, without brackets. Nothing before the colon gives "".
QString fromSocketName(QStringView name);

// A numeric address as the kernel reports it ("0.0.0.0", "::", "10.0.0.5"): the wildcards become "*",
// so both sources spell one socket alike.
QString fromNumeric(const QString &numeric);

// 127.0.0.0/8, ::1 and IPv4-mapped 127.0.0.0/8. The wildcard, every other address and any text
// that is no address count as reachable from other machines.
bool isLoopback(const QString &address);

} // namespace PortAddress
