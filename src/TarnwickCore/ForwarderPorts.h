#pragma once

#include <QHash>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// Root's docker-proxy holds a published port in a socket that a user outside the docker group cannot see
// it own, so the port looks like any other user's listener. Its command line is still readable and names
// the port ("docker-proxy -proto tcp -host-ip 0.0.0.0 -host-port 18080 -container-ip ..."), which is
// enough to know that a container publishes it and which engine to ask.
namespace ForwarderPorts {

// The TCP host port that docker-proxy's `arguments` (its argv without the program) name; nothing for
// another protocol or when none is named.
std::optional<qint64> dockerProxyHostPort(const QStringList &arguments);

// Host port to the pid of the docker-proxy that names it, read from /proc. Processes whose command line
// cannot be read are passed over; an empty map when /proc cannot be listed.
QHash<qint64, qint32> dockerProxies();

} // namespace ForwarderPorts
