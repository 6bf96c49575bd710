#pragma once

#include <QString>
#include <QtGlobal>

// One TCP port of the host that a container publishes, a published range already expanded into its
// ports. The address is spelled as PortAddress spells a listener's: "*" for the wildcard of either
// family, "" when the engine names none (which also means every address).
struct ContainerPublishedPort {
    QString hostAddress;
    qint64 hostPort = 0;
    qint64 containerPort = 0;

    bool operator==(const ContainerPublishedPort &) const = default;
};
