#pragma once

#include "ContainerInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The engines' container lists, read with Qt's JSON parser. Pure functions, safe from any thread.
// Nothing when the text is no JSON array; an element that is no container (no id) is passed over,
// as is every published port that is not TCP or names no host port.
namespace ContainerListParser {

// Docker's GET /containers/json: Id, Names ("/web"), Image, Ports[] of IP, PrivatePort, PublicPort,
// Type; a range comes as one element per port.
std::optional<QList<ContainerInfo>> parseDocker(const QByteArray &json, const QString &socket);

// Podman's GET /v4.0.0/libpod/containers/json: Id, Names, Image, Ports[] of host_ip, host_port,
// container_port, range, protocol; a range of n ports is one element, expanded here into n.
std::optional<QList<ContainerInfo>> parsePodman(const QByteArray &json, const QString &socket);

} // namespace ContainerListParser
