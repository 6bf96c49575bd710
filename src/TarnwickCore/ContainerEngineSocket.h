#pragma once

#include <QList>
#include <QString>

// Where one container engine's API may listen, and which API it speaks there.
struct ContainerEngineSocket {
    enum class Api { docker, podman };

    Api api = Api::docker;
    QString path;
    // A socket of this user's own engine ($DOCKER_HOST, $XDG_RUNTIME_DIR/...) rather than the system's.
    bool isUsers = false;

    QString engineName() const { return api == Api::docker ? QStringLiteral("docker") : QStringLiteral("podman"); }
    bool operator==(const ContainerEngineSocket &) const = default;

    // The sockets to ask, in this order: $DOCKER_HOST (unix:// only), /var/run/docker.sock,
    // $XDG_RUNTIME_DIR/docker.sock, /run/podman/podman.sock, $XDG_RUNTIME_DIR/podman/podman.sock.
    // A socket that another entry already names (the same file through a link, or a docker.sock that
    // is Podman's socket) is listed once: as Podman's where it is Podman's, else at its first place.
    static QList<ContainerEngineSocket> candidates();
    // The same from given values, for tests: `dockerHost` and `runtimeDir` as the variables hold them.
    static QList<ContainerEngineSocket> candidates(const QString &dockerHost, const QString &runtimeDir);
    // The path of the rootless Podman socket for `runtimeDir`; its absence gets a hint on how to enable it.
    static QString usersPodmanSocket(const QString &runtimeDir);
};
