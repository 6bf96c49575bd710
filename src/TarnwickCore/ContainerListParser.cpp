/*
 * Turns the JSON container lists of Docker and Podman into ContainerInfo records. Both parsers
 * take the same path: topArray checks the text, container reads the fields the engines share, and
 * each published port passes portNumber before addPort stores it. They differ in the keys of a
 * port and in how ranges arrive. An unusable element or port is skipped alone, while text that is
 * no array fails the whole parse.
 */
#include "ContainerListParser.h"

#include "PortAddress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

constexpr qint64 kHighestPort = 65535;

// A port number as JSON gives it: an integral number in 1...65535, else nothing.
std::optional<qint64> portNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range test runs first, so the cast cannot overflow; 8080.5 is cut to 8080, which differs
    // from it, and gives nothing.
    if (number < 1 || number > double(kHighestPort) || number != double(qint64(number)))
        return std::nullopt;
    return qint64(number);
}

// An empty array is a valid answer, so callers can tell an engine without containers (an empty
// list) from unreadable text (nothing).
std::optional<QJsonArray> topArray(const QByteArray &json)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return document.array();
}

// Names, Id and Image, the fields both engines share; nothing for an element without an id.
std::optional<ContainerInfo> container(const QJsonValue &element, const QString &engine, const QString &socket)
{
    // An element that is no object reads as an empty one, so it has no id and is dropped below.
    const QJsonObject object = element.toObject();
    const QString id = object.value(QStringLiteral("Id")).toString();
    if (id.isEmpty())
        return std::nullopt;
    ContainerInfo info;
    info.engine = engine;
    info.socket = socket;
    info.id = id;
    const QJsonArray names = object.value(QStringLiteral("Names")).toArray();
    QString name = names.isEmpty() ? QString() : names.first().toString();
    if (name.startsWith(u'/'))
        name.remove(0, 1);
    // A container always has a name; a short id stands in should an engine leave it out.
    info.name = name.isEmpty() ? id.left(12) : name;
    info.image = object.value(QStringLiteral("Image")).toString();
    return info;
}

void addPort(ContainerInfo &info, const QString &address, qint64 hostPort, qint64 containerPort)
{
    const ContainerPublishedPort port { PortAddress::fromNumeric(address), hostPort, containerPort };
    if (!info.ports.contains(port))
        info.ports.append(port);
}

} // namespace

namespace ContainerListParser {

std::optional<QList<ContainerInfo>> parseDocker(const QByteArray &json, const QString &socket)
{
    const std::optional<QJsonArray> array = topArray(json);
    if (!array)
        return std::nullopt;
    QList<ContainerInfo> containers;
    for (const QJsonValue &element : *array) {
        std::optional<ContainerInfo> info = container(element, QStringLiteral("docker"), socket);
        if (!info)
            continue;
        for (const QJsonValue &value : element.toObject().value(QStringLiteral("Ports")).toArray()) {
            const QJsonObject port = value.toObject();
            if (port.value(QStringLiteral("Type")).toString(QStringLiteral("tcp")) != u"tcp")
                continue;
            // A port that is exposed but not published has no PublicPort and ends here.
            const std::optional<qint64> hostPort = portNumber(port.value(QStringLiteral("PublicPort")));
            if (!hostPort)
                continue;
            // An unknown container port is kept as 0, since listeners are matched by host address
            // and host port alone.
            addPort(*info, port.value(QStringLiteral("IP")).toString(), *hostPort,
                portNumber(port.value(QStringLiteral("PrivatePort"))).value_or(0));
        }
        containers.append(*std::move(info));
    }
    return containers;
}

std::optional<QList<ContainerInfo>> parsePodman(const QByteArray &json, const QString &socket)
{
    const std::optional<QJsonArray> array = topArray(json);
    if (!array)
        return std::nullopt;
    QList<ContainerInfo> containers;
    for (const QJsonValue &element : *array) {
        std::optional<ContainerInfo> info = container(element, QStringLiteral("podman"), socket);
        if (!info)
            continue;
        for (const QJsonValue &value : element.toObject().value(QStringLiteral("Ports")).toArray()) {
            const QJsonObject port = value.toObject();
            if (port.value(QStringLiteral("protocol")).toString(QStringLiteral("tcp")) != u"tcp")
                continue;
            const std::optional<qint64> hostPort = portNumber(port.value(QStringLiteral("host_port")));
            if (!hostPort)
                continue;
            const qint64 containerPort = portNumber(port.value(QStringLiteral("container_port"))).value_or(0);
            // A range past the last port is cut at it; a missing or nonsensical range is one port.
            const qint64 range = portNumber(port.value(QStringLiteral("range"))).value_or(1);
            // From host port 65530 a range of 10 gives min(10, 65535 - 65530 + 1) = 6, so the last
            // port added is 65535.
            const qint64 count = std::min(range, kHighestPort - *hostPort + 1);
            const QString address = port.value(QStringLiteral("host_ip")).toString();
            // Both sides rise together: host 8080, container 80 and range 3 give 8080 to 80, 8081
            // to 81 and 8082 to 82. An unknown container port stays 0 throughout.
            for (qint64 i = 0; i < count; ++i)
                addPort(*info, address, *hostPort + i, containerPort == 0 ? 0 : containerPort + i);
        }
        containers.append(*std::move(info));
    }
    return containers;
}

} // namespace ContainerListParser
