#include "PortRecords.h"

#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>
#include <optional>

namespace {

constexpr auto kProtectedPorts = "protected_ports";

// A JSON number that is a whole value inside the signed 64-bit range. The parser keeps
// integer literals exact; a double only counts when it has no fractional part.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const QCborValue cbor = QCborValue::fromJsonValue(value);
    if (cbor.isInteger())
        return cbor.toInteger();
    const double d = value.toDouble();
    // 2^63 itself is out of range; every double below it converts exactly.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(d);
}

} // namespace

namespace PortStateFile {

PortState load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    const QJsonValue ports = doc.object().value(QLatin1String(kProtectedPorts));
    if (!ports.isArray())
        return {};

    PortState state;
    const QJsonArray array = ports.toArray();
    state.protectedPorts.reserve(array.size());
    for (const QJsonValue &element : array) {
        const std::optional<qint64> port = wholeNumber(element);
        if (!port)
            return {};
        state.protectedPorts.append(*port);
    }
    return state;
}

void store(const QString &path, const PortState &state)
{
    QDir().mkpath(QFileInfo(path).absolutePath());

    QJsonArray ports;
    for (const qint64 port : state.protectedPorts)
        ports.append(port);
    // QJsonObject keeps its keys sorted, so the written object is too.
    const QJsonObject object { { QLatin1String(kProtectedPorts), ports } };

    // QSaveFile writes a temporary file beside the target and renames it over the old one
    // on commit, so a reader sees the old file or the new one, never a torn write.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    file.commit();
}

} // namespace PortStateFile
