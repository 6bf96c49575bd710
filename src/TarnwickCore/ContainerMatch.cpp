/*
 * Decides which listeners may belong to containers and rewrites their rows. apply takes the rows
 * that isCandidate lets through, finds the container for each with publisher, and merges rows that
 * share a port and a container. For a forwarder left without a container, unreachableReason picks
 * the most telling failure, and enableHint turns that failure into advice where it can. Nothing is
 * kept between calls.
 */
#include "ContainerMatch.h"

#include "PortAddress.h"
#include "PortLogic.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cerrno>

namespace {

constexpr std::array<QLatin1StringView, 7> kForwarders { QLatin1StringView("docker-proxy"),
    QLatin1StringView("dockerd"), QLatin1StringView("rootlesskit"), QLatin1StringView("rootlessport"),
    QLatin1StringView("slirp4netns"), QLatin1StringView("pasta"), QLatin1StringView("conmon") };
// A prefix, because the name goes on, as in "containerd-shim-runc-v2"; it is also exactly the 15
// characters to which the kernel cuts a process's comm name, so either form matches.
constexpr QLatin1StringView kShimPrefix("containerd-shim");

bool addressesMeet(const QString &published, const QStringList &addresses)
{
    if (published.isEmpty() || addresses.isEmpty() || published == QString(PortAddress::kWildcard))
        return true;
    return addresses.contains(published) || addresses.contains(QString(PortAddress::kWildcard));
}

// Docker's forwarders or Podman's: which engine can tell what a forwarder serves.
ContainerEngineSocket::Api engineOf(const QString &forwarderName)
{
    // Any name not listed here, an empty one included, counts as Podman's.
    const bool docker = forwarderName.startsWith(kShimPrefix) || forwarderName == u"docker-proxy"
        || forwarderName == u"dockerd" || forwarderName == u"rootlesskit";
    return docker ? ContainerEngineSocket::Api::docker : ContainerEngineSocket::Api::podman;
}

} // namespace

namespace ContainerMatch {

bool isForwarderName(const QString &processName)
{
    if (processName.startsWith(kShimPrefix))
        return true;
    return std::any_of(
        kForwarders.cbegin(), kForwarders.cend(), [&](QLatin1StringView name) { return processName == name; });
}

bool isCandidate(const PortEntry &entry)
{
    return !entry.hasProcess() || isForwarderName(entry.process);
}

std::optional<ContainerInfo> publisher(
    const QList<ContainerInfo> &containers, qint64 port, const QStringList &addresses)
{
    for (const ContainerInfo &container : containers) {
        for (const ContainerPublishedPort &published : container.ports) {
            if (published.hostPort == port && addressesMeet(published.hostAddress, addresses))
                return container;
        }
    }
    return std::nullopt;
}

QList<PortEntry> apply(const QList<PortEntry> &entries, const QList<ContainerInfo> &containers)
{
    QList<PortEntry> rows;
    rows.reserve(entries.size());
    // "<port>/<container id>" to the row that already stands for it.
    QHash<QString, qsizetype> containerRows;
    for (const PortEntry &original : entries) {
        PortEntry entry = original;
        if (!isCandidate(entry)) {
            rows.append(entry);
            continue;
        }
        // isCandidate lets a row with a process through only under a forwarder's name, so
        // hasProcess is enough here; a listener with an unseen process is not marked.
        entry.isForwarded = entry.hasProcess();
        std::optional<ContainerInfo> container = publisher(containers, entry.port, entry.addresses);
        if (!container) {
            rows.append(entry);
            continue;
        }
        // The port is part of the key, so a container that publishes two ports keeps two rows.
        const QString key = QString::number(entry.port) + u'/' + container->id;
        if (const auto known = containerRows.constFind(key); known != containerRows.cend()) {
            // The hash holds indexes because append may move the rows in memory; they stay right
            // since rows are only added at the end and sorted after the last lookup.
            PortEntry &row = rows[*known];
            for (const QString &address : std::as_const(entry.addresses)) {
                if (!row.addresses.contains(address))
                    row.addresses.append(address);
            }
            // A row whose process can be seen (and so be checked) stands for the pair.
            if (!row.hasProcess() && entry.hasProcess()) {
                // The process stays the container's name; only the details of the visible
                // forwarder are taken over. Where both rows have a process, the first one's
                // details stay.
                row.pid = entry.pid;
                row.command = entry.command;
                row.memoryMB = entry.memoryMB;
                row.user = entry.user;
                row.cwd = entry.cwd;
                row.isForwarded = true;
            }
            continue;
        }
        // The forwarder stays visible in the command; the name is the container's.
        entry.process = container->name;
        entry.isDev
            = PortLogic::isDevPort(entry.port, container->name) || PortLogic::isDevPort(entry.port, container->image);
        // Moved only now, because the key, the name and the image are read from it above.
        entry.container = std::move(container);
        // The size before the append is the index the new row gets, so this must come before it.
        containerRows.insert(key, rows.size());
        rows.append(entry);
    }
    // Names and isDev may have changed above, so the order of the input no longer holds.
    return PortLogic::sortEntries(rows);
}

TarnwickError unreachableReason(const QList<TarnwickError> &failures, const QList<ContainerEngineSocket> &asked,
    const QString &forwarderName, bool ownedByRoot, qint64 port)
{
    const ContainerEngineSocket::Api engine = engineOf(forwarderName);
    const auto socketOf = [&](const QString &path) -> std::optional<ContainerEngineSocket> {
        for (const ContainerEngineSocket &socket : asked) {
            if (socket.path == path)
                return socket;
        }
        return std::nullopt;
    };
    // Best first: the forwarder's engine, and among its sockets the owner's kind (a user's own, or the system's).
    const TarnwickError *chosen = nullptr;
    // Below the lowest score of 0, so even a failure that fits nothing is chosen over the
    // fallback, which is left for an empty list.
    int chosenScore = -1;
    for (const TarnwickError &failure : failures) {
        const std::optional<ContainerEngineSocket> socket = socketOf(failure.engineDetail().socket);
        int score = 0;
        // The engine weighs more than the owner. For root's docker-proxy the system's Docker
        // socket scores 3, a user's Docker socket 2, the system's Podman socket 1 and a user's
        // Podman socket 0; on a tie the earlier failure stays.
        if (socket && socket->api == engine)
            score += 2;
        if (socket && socket->isUsers != ownedByRoot)
            score += 1;
        if (score > chosenScore) {
            chosen = &failure;
            chosenScore = score;
        }
    }
    if (chosen)
        return *chosen;
    return TarnwickError::engineUnreachable(asked.isEmpty() ? QStringLiteral("no engine socket") : asked.first().path,
        QStringLiteral("no container there publishes :") + QString::number(port));
}

QString enableHint(const TarnwickError &failure, const QList<ContainerEngineSocket> &asked)
{
    const TarnwickError::EngineDetail &detail = failure.engineDetail();
    // The failure carries only a path, so the socket's engine and owner are looked up among those
    // asked.
    const bool usersPodman = std::any_of(asked.cbegin(), asked.cend(), [&](const ContainerEngineSocket &socket) {
        return socket.path == detail.socket && socket.api == ContainerEngineSocket::Api::podman && socket.isUsers;
    });
    // Only a missing socket file gets the hint; a timeout, for one, has a systemError of 0 and
    // gives "".
    if (usersPodman && detail.systemError == ENOENT)
        return QStringLiteral("To enable it: systemctl --user enable --now podman.socket");
    return QString();
}

} // namespace ContainerMatch
