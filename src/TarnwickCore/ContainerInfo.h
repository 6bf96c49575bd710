#pragma once

#include "ContainerPublishedPort.h"

#include <QList>
#include <QString>

// A running container as its engine lists it.
struct ContainerInfo {
    QString engine; // "docker" or "podman"
    QString socket; // the engine's socket it was listed through, where stop and kill go as well
    QString id; // the engine's full id
    QString name; // without Docker's leading slash
    QString image; // as the engine names it ("local/bb:1", "localhost/local/bb:1")
    QList<ContainerPublishedPort> ports; // TCP only

    bool operator==(const ContainerInfo &) const = default;
};
