/*
 * Builds a constant snapshot in code, without scanning. The helper fills in what differs between
 * the entries and marks each a development server, so tab 0 of the port filter keeps all four.
 */
#include "TarnwickSampleData.h"

namespace {

PortEntry row(qint64 port, qint32 pid, const QString &process, const QString &command, double memoryMB,
    bool isProtected, const QString &address)
{
    // Fields not set below, such as pids, container and cwd, keep the defaults of PortEntry.
    PortEntry entry;
    entry.port = port;
    entry.pid = pid;
    entry.process = process;
    entry.command = command;
    entry.memoryMB = memoryMB;
    entry.isDev = true;
    entry.isProtected = isProtected;
    entry.addresses = { address };
    return entry;
}

} // namespace

PortSnapshot TarnwickSampleData::snapshot()
{
    PortSnapshot sample;
    // vite --host listens on every interface, so the preview shows the mark of a LAN-reachable server.
    sample.entries = {
        row(3000, 48210, QStringLiteral("node"), QStringLiteral("next dev -p 3000"), 214.0, false,
            QStringLiteral("127.0.0.1")),
        row(5173, 49102, QStringLiteral("vite"), QStringLiteral("vite --host"), 96.0, false, QStringLiteral("*")),
        row(5432, 1204, QStringLiteral("postgres"), QStringLiteral("postgres -D /opt/homebrew/var"), 62.0, true,
            QStringLiteral("127.0.0.1")),
        row(11434, 2219, QStringLiteral("ollama"), QStringLiteral("ollama serve"), 1420.0, false,
            QStringLiteral("127.0.0.1")),
    };
    // Has to agree with the protected flag passed for 5432 above: nothing here derives one from
    // the other.
    sample.protectedPorts = { 5432 };
    return sample;
}
