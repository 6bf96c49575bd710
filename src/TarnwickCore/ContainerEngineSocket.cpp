#include "ContainerEngineSocket.h"

#include <QDir>
#include <QFile>

#include <optional>
#include <utility>

#include <sys/stat.h>

namespace {

constexpr auto kUnixScheme = QLatin1String("unix://");

// The socket file's identity, so two paths to one socket count once; nothing when it cannot be seen.
std::optional<std::pair<dev_t, ino_t>> identity(const QString &path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return std::pair { info.st_dev, info.st_ino };
}

} // namespace

QString ContainerEngineSocket::usersPodmanSocket(const QString &runtimeDir)
{
    return QDir(runtimeDir).filePath(QStringLiteral("podman/podman.sock"));
}

QList<ContainerEngineSocket> ContainerEngineSocket::candidates()
{
    return candidates(qEnvironmentVariable("DOCKER_HOST"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
}

QList<ContainerEngineSocket> ContainerEngineSocket::candidates(const QString &dockerHost, const QString &runtimeDir)
{
    QList<ContainerEngineSocket> listed;
    // tcp:// and ssh:// hosts need credentials and a network; only a local socket is asked.
    if (dockerHost.startsWith(kUnixScheme) && dockerHost.size() > kUnixScheme.size()
        && QDir::isAbsolutePath(dockerHost.mid(kUnixScheme.size())))
        listed.append({ Api::docker, QDir::cleanPath(dockerHost.mid(kUnixScheme.size())), true });
    listed.append({ Api::docker, QStringLiteral("/var/run/docker.sock"), false });
    const bool runtimeKnown = !runtimeDir.isEmpty() && QDir::isAbsolutePath(runtimeDir);
    if (runtimeKnown)
        listed.append({ Api::docker, QDir(runtimeDir).filePath(QStringLiteral("docker.sock")), true });
    listed.append({ Api::podman, QStringLiteral("/run/podman/podman.sock"), false });
    if (runtimeKnown)
        listed.append({ Api::podman, usersPodmanSocket(runtimeDir), true });

    QList<ContainerEngineSocket> unique;
    QList<std::optional<std::pair<dev_t, ino_t>>> identities;
    for (const ContainerEngineSocket &socket : std::as_const(listed)) {
        const auto id = identity(socket.path);
        qsizetype known = -1;
        for (qsizetype i = 0; i < unique.size() && known < 0; ++i) {
            if (unique[i].path == socket.path || (id && identities[i] == id))
                known = i;
        }
        if (known < 0) {
            unique.append(socket);
            identities.append(id);
        } else if (socket.api == Api::podman) {
            // Podman also answers Docker's API on a docker.sock, but drops ranges and wildcard addresses there.
            unique[known].api = Api::podman;
        }
    }
    return unique;
}
