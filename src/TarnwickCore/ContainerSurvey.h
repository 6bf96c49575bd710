#pragma once

#include "ContainerEngineSocket.h"
#include "ContainerInfo.h"
#include "TarnwickError.h"

#include <QList>

#include <chrono>

// What asking every engine once gave: the running containers of those that answered, in socket order,
// and why each of the others did not.
struct ContainerSurvey {
    QList<ContainerEngineSocket> asked;
    QList<ContainerInfo> containers;
    QList<TarnwickError> failures; // each engineUnreachable

    // Asks each of `sockets` at the same time, each within `limit`: the whole survey takes about the
    // slowest answer and never much more than `limit`.
    static ContainerSurvey take(const QList<ContainerEngineSocket> &sockets, std::chrono::milliseconds limit);
};
