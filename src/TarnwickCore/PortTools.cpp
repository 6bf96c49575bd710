#include "PortTools.h"

#include <QFileInfo>
#include <QStringList>

namespace {

// The tool's usual path first, then the fixed list; never a PATH search, so nothing a user
// puts on PATH can stand in for the tools. When none exists the first path is kept and the
// run fails to start, which discovery treats as "no output".
QString resolveTool(const QString &preferred, const QString &name)
{
    const QStringList candidates { preferred, QStringLiteral("/usr/bin/") + name, QStringLiteral("/usr/sbin/") + name,
        QStringLiteral("/bin/") + name, QStringLiteral("/sbin/") + name };
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return candidate;
    }
    return preferred;
}

} // namespace

PortTools PortTools::system()
{
    return { resolveTool(QStringLiteral("/usr/sbin/lsof"), QStringLiteral("lsof")),
        resolveTool(QStringLiteral("/bin/ps"), QStringLiteral("ps")),
        resolveTool(QStringLiteral("/bin/kill"), QStringLiteral("kill")), true, true,
        [] { return ContainerEngineSocket::candidates(); } };
}
