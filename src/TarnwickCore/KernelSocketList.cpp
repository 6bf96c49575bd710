#include "KernelSocketList.h"

#include <QFile>
#include <QList>

namespace {

// The "st" column's value for TCP_LISTEN.
constexpr auto kListenState = "0A";

} // namespace

namespace KernelSocketList {

bool lineListensOn(const QByteArray &line, qint64 port)
{
    // "  sl  local_address rem_address   st ...": "0: 0100007F:1F90 00000000:0000 0A ...", the
    // port in hexadecimal after the local address's last colon.
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 4 || fields[3] != kListenState)
        return false;
    const QByteArray &local = fields[1];
    const qsizetype colon = local.lastIndexOf(':');
    if (colon < 0)
        return false;
    bool ok = false;
    const uint value = local.mid(colon + 1).toUInt(&ok, 16);
    return ok && qint64(value) == port;
}

bool hasListener(qint64 port)
{
    for (const char *path : { "/proc/net/tcp", "/proc/net/tcp6" }) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // procfs files report size 0, so read until a read gives nothing rather than trust atEnd().
        file.readLine(); // the column titles
        for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
            if (lineListensOn(line, port))
                return true;
        }
    }
    return false;
}

} // namespace KernelSocketList
