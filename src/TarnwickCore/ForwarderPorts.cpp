/*
 * Finds docker-proxy processes in /proc and maps the TCP host port each one names to its pid.
 * dockerProxies walks the numeric folders, checks the process name, splits the command line and
 * leaves the flags to dockerProxyHostPort.
 */
#include "ForwarderPorts.h"

#include <QDir>
#include <QFile>

namespace {

QByteArray readProcFile(const QString &path)
{
    QFile file(path);
    // /proc's files report a size of 0: read to the end rather than by size.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return file.readAll();
}

} // namespace

namespace ForwarderPorts {

std::optional<qint64> dockerProxyHostPort(const QStringList &arguments)
{
    std::optional<qint64> port;
    // Steps by one, as values are passed over for lacking a dash; a last flag without a value is
    // never read.
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        const QString &flag = arguments.at(i);
        const QString &value = arguments.at(i + 1);
        if (!flag.startsWith(u'-'))
            continue;
        // Go's flag package takes one dash or two.
        const QString name = flag.startsWith(u"--") ? flag.mid(2) : flag.mid(1);
        // Returns at once, so another protocol wins even when the port was read before it.
        if (name == u"proto" && value != u"tcp")
            return std::nullopt;
        if (name == u"host-port") {
            bool ok = false;
            const qint64 number = value.toLongLong(&ok);
            if (!ok || number < 1 || number > 65535)
                return std::nullopt;
            port = number;
        }
    }
    return port;
}

QHash<qint64, qint32> dockerProxies()
{
    QHash<qint64, qint32> byPort;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : pids) {
        bool ok = false;
        const qint32 pid = name.toInt(&ok);
        if (!ok || pid <= 0)
            continue;
        const QString folder = QStringLiteral("/proc/") + name;
        // comm ends in a newline, which trimmed removes before the comparison.
        if (readProcFile(folder + QStringLiteral("/comm")).trimmed() != "docker-proxy")
            continue;
        const QList<QByteArray> argv = readProcFile(folder + QStringLiteral("/cmdline")).split('\0');
        QStringList arguments;
        for (qsizetype i = 1; i < argv.size(); ++i)
            arguments << QString::fromLocal8Bit(argv.at(i));
        // Where two proxies name one port, as for IPv4 and IPv6, the pid listed later replaces the
        // earlier.
        if (const std::optional<qint64> port = dockerProxyHostPort(arguments))
            byPort.insert(*port, pid);
    }
    return byPort;
}

} // namespace ForwarderPorts
