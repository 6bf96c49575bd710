#pragma once

#include "ContainerEngineSocket.h"
#include "ContainerInfo.h"
#include "TarnwickResult.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>

// One engine's HTTP API over its unix socket (libcurl, CURLOPT_UNIX_SOCKET_PATH). Each call is one
// request with a time limit on the whole exchange: an engine that accepts and never answers, or
// stalls in the middle of a reply, costs the limit and no more. Blocking; safe from any thread;
// keep it off the main thread. A request that gets no usable answer fails with TarnwickError::engineUnreachable.
class ContainerEngineClient {
public:
    // The default limits: a listing of a healthy engine takes milliseconds; a stop waits for the
    // engine's own grace period (kStopGraceSeconds) and the kill after it.
    static constexpr std::chrono::milliseconds kListingLimit { 1000 };
    static constexpr int kStopGraceSeconds = 10;
    static constexpr std::chrono::milliseconds kStopLimit { (kStopGraceSeconds + 5) * 1000 };
    // Replies larger than this are cut off and count as failed: a listing of thousands of containers fits.
    static constexpr qsizetype kMaxReplyBytes = 32 * 1024 * 1024;

    explicit ContainerEngineClient(ContainerEngineSocket socket);

    const ContainerEngineSocket &socket() const { return m_socket; }

    // The running containers: Docker's GET /containers/json, Podman's libpod GET .../containers/json.
    TarnwickResult<QList<ContainerInfo>> listContainers(std::chrono::milliseconds limit = kListingLimit) const;
    // Asks the engine to stop (its grace period, then SIGKILL) or, with `force`, to kill the container.
    // Success includes a container that had already stopped.
    TarnwickResult<void> stop(const QString &id, bool force, std::chrono::milliseconds limit = kStopLimit) const;

    struct Reply {
        long status = 0;
        QByteArray body;
    };
    // One request; a reply of any HTTP status counts as an answer.
    TarnwickResult<Reply> request(
        const QByteArray &method, const QByteArray &path, std::chrono::milliseconds limit) const;

private:
    TarnwickError failure(const QString &reason, int systemError = 0) const;

    ContainerEngineSocket m_socket;
};
