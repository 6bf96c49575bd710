#pragma once

#include "ContainerEngineSocket.h"
#include "ContainerInfo.h"
#include "PortRecords.h"
#include "TarnwickError.h"

#include <QList>
#include <QString>

// Which listeners belong to containers, and the rows they become. Pure functions.
namespace ContainerMatch {

// The processes through which engines publish a container's ports on the host: docker-proxy,
// dockerd (without its userland proxy), rootlesskit (rootless Docker), rootlessport, slirp4netns and
// pasta (rootless Podman), conmon (rootful Podman reserves the port) and containerd-shim*. Signalling
// one never stops the container, and may cut off other containers' ports.
bool isForwarderName(const QString &processName);

// Whether an engine asked about `entry` could say which container it is: a forwarder's listener, or
// a listener whose process this user cannot see (root's docker-proxy looks like that).
bool isCandidate(const PortEntry &entry);

// The container that publishes `port` on one of `addresses` (every address when that is empty);
// nothing when none does. The first in `containers` wins.
std::optional<ContainerInfo> publisher(
    const QList<ContainerInfo> &containers, qint64 port, const QStringList &addresses);

// `entries` (in display order) with each candidate that a container publishes turned into that
// container's row: its name as the process, the container attached, classified again by name and
// image. The rows of one container on one port (docker-proxy's IPv4 and IPv6 listeners) become one,
// their addresses gathered. Forwarders that no container accounts for are marked isForwarded and left
// as they are. The result is in display order.
QList<PortEntry> apply(const QList<PortEntry> &entries, const QList<ContainerInfo> &containers);

// Why no engine could say which container a forwarder serves: of the failed requests, one to the
// kind of engine that `forwarderName` belongs to, the user's own socket first when the forwarder is not
// root's; with no failure at all, the first socket asked and that no container there publishes `port`.
// `failures` and the result are engineUnreachable errors.
TarnwickError unreachableReason(const QList<TarnwickError> &failures, const QList<ContainerEngineSocket> &asked,
    const QString &forwarderName, bool ownedByRoot, qint64 port);

// How to make the engine reachable, where the reason says: the command that enables a user's Podman
// socket when it is missing; "" otherwise.
QString enableHint(const TarnwickError &failure, const QList<ContainerEngineSocket> &asked);

} // namespace ContainerMatch
