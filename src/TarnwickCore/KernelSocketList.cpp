#include "KernelSocketList.h"

#include <QFile>
#include <QList>

namespace {

// The "st" column's value for TCP_LISTEN.
constexpr auto kListenState = "0A";

} // namespace

namespace KernelSocketList {

std::optional<uint> listenerUid(const QByteArray &line, qint64 port)
{
    // "sl local_address rem_address st tx:rx tr:when retrnsmt uid ...", for example
    // "0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000 1000 ...":
    // the port in hexadecimal after the local address's last colon, the uid in decimal.
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 8 || fields[3] != kListenState)
        return std::nullopt;
    const QByteArray &local = fields[1];
    const qsizetype colon = local.lastIndexOf(':');
    if (colon < 0)
        return std::nullopt;
    bool portOk = false, uidOk = false;
    const uint value = local.mid(colon + 1).toUInt(&portOk, 16);
    const uint uid = fields[7].toUInt(&uidOk);
    if (!portOk || !uidOk || qint64(value) != port)
        return std::nullopt;
    return uid;
}

bool hasListener(qint64 port, std::optional<uint> uid)
{
    for (const char *path : { "/proc/net/tcp", "/proc/net/tcp6" }) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // procfs files report size 0, so read until a read gives nothing rather than trust atEnd().
        file.readLine(); // the column titles
        for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
            const std::optional<uint> owner = listenerUid(line, port);
            if (owner && (!uid || *owner == *uid))
                return true;
        }
    }
    return false;
}

} // namespace KernelSocketList
