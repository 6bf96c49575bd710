#include "PortScanner.h"

#include "ListenerWatch.h"
#include "PortDiscovery.h"
#include "PortLogic.h"
#include "ProcDiscovery.h"
#include "ProcessDetails.h"
#include "ProcessRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>

namespace {

constexpr int kStopWaitMs = 140;
constexpr int kStopRounds = 3;
constexpr qint32 kHighestSystemPid = 100;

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

QString defaultConfigDir()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir(xdg).filePath(QStringLiteral("tarnwick"));
    return QDir(QDir::homePath()).filePath(QStringLiteral(".config/tarnwick"));
}

// Whether a tool is there to run at all; a tool that is there but fails keeps its own path.
bool isInstalled(const QString &tool)
{
    const QFileInfo info(tool);
    return info.isFile() && info.isExecutable();
}

bool listsPid(const PortSnapshot &snapshot, qint32 pid)
{
    return std::any_of(
        snapshot.entries.cbegin(), snapshot.entries.cend(), [pid](const PortEntry &e) { return e.pid == pid; });
}

} // namespace

TarnwickError::TarnwickError(Kind kind, qint64 port, QString message)
    : m_kind(kind)
    , m_port(port)
    , m_message(std::move(message))
    , m_what(errorDescription().toUtf8())
{
}

TarnwickError TarnwickError::protectedPort(qint64 port)
{
    return TarnwickError(Kind::protectedPort, port, QString());
}

TarnwickError TarnwickError::terminateFailed(const QString &message)
{
    return TarnwickError(Kind::terminateFailed, 0, message);
}

TarnwickError TarnwickError::systemProcess()
{
    return TarnwickError(Kind::systemProcess, 0, QString());
}

TarnwickError TarnwickError::otherUser(qint64 port, const QString &user)
{
    return TarnwickError(Kind::otherUser, port, user);
}

QString TarnwickError::errorDescription() const
{
    switch (m_kind) {
    case Kind::protectedPort:
        return QStringLiteral("Port :%1 is locked. Unlock it first to stop.").arg(m_port);
    case Kind::terminateFailed:
        return m_message;
    case Kind::otherUser:
        return QStringLiteral("Port :%1 is owned by %2 and cannot be stopped.")
            .arg(QString::number(m_port), m_message.isEmpty() ? QStringLiteral("another user") : m_message);
    case Kind::systemProcess:
        break;
    }
    return QStringLiteral("System or self process cannot be stopped.");
}

const char *TarnwickError::what() const noexcept
{
    return m_what.constData();
}

PortTools PortTools::system()
{
    return { resolveTool(QStringLiteral("/usr/sbin/lsof"), QStringLiteral("lsof")),
        resolveTool(QStringLiteral("/bin/ps"), QStringLiteral("ps")),
        resolveTool(QStringLiteral("/bin/kill"), QStringLiteral("kill")), true };
}

PortScanner::PortScanner(std::optional<QString> configDir, PortTools tools)
    : m_stateURL(QDir(configDir.value_or(defaultConfigDir())).filePath(QStringLiteral("state.json")))
    , m_tools(std::move(tools))
    , m_state(PortStateFile::load(m_stateURL))
{
}

QString PortScanner::stateURL() const
{
    return m_stateURL;
}

PortSnapshot PortScanner::snapshot()
{
    QList<PortEntry> entries = scanListeningPorts();
    QList<qint64> protectedPorts;
    {
        std::lock_guard guard(m_lock);
        protectedPorts = m_state.protectedPorts;
    }
    const QSet<qint64> locked(protectedPorts.cbegin(), protectedPorts.cend());
    for (PortEntry &entry : entries)
        entry.isProtected = locked.contains(entry.port);
    return { entries, protectedPorts };
}

PortSnapshot PortScanner::toggleProtected(qint64 port)
{
    {
        std::lock_guard guard(m_lock);
        QList<qint64> &ports = m_state.protectedPorts;
        const qsizetype at = ports.indexOf(port);
        if (at >= 0) {
            ports.removeAt(at);
        } else {
            ports.append(port);
            std::sort(ports.begin(), ports.end());
        }
        persistLocked();
    }
    return snapshot();
}

void PortScanner::setProtected(qint64 port, bool locked)
{
    // Through toggleProtected, so a named state takes exactly the same path to the file as a click.
    // A file that lists the port more than once needs one unlock per copy; the bound only guards against
    // another writer flipping it back each time.
    for (int round = 0; round < 64 && protectedPorts().contains(port) != locked; ++round)
        toggleProtected(port);
}

QList<qint64> PortScanner::protectedPorts()
{
    std::lock_guard guard(m_lock);
    return m_state.protectedPorts;
}

PortSnapshot PortScanner::terminate(qint32 pid, std::optional<qint64> port, bool force)
{
    QSet<qint64> locked;
    {
        std::lock_guard guard(m_lock);
        locked = QSet<qint64>(m_state.protectedPorts.cbegin(), m_state.protectedPorts.cend());
    }
    if (port && locked.contains(*port))
        throw TarnwickError::protectedPort(*port);
    // A row without a process is another user's listener: there is nothing this user may signal.
    if (pid == 0 && port)
        throw TarnwickError::otherUser(*port, listenerOwner(*port));
    // pid 100 and below covers init, kernel threads and the negative ids kill reads as groups.
    if (pid <= kHighestSystemPid || pid == qint32(QCoreApplication::applicationPid()))
        throw TarnwickError::systemProcess();
    if (port && !stillListens(pid, *port))
        throw TarnwickError::terminateFailed(
            QStringLiteral("Process %1 no longer listens on :%2. Refresh and try again.").arg(pid).arg(*port));

    const ProcessResult result = ProcessRunner::run(
        m_tools.kill, { force ? QStringLiteral("-9") : QStringLiteral("-15"), QString::number(pid) });
    if (result.exitCode != 0) {
        const QString message = result.stdErr.trimmed();
        throw TarnwickError::terminateFailed(
            message.isEmpty() ? QStringLiteral("Process could not be stopped.") : message);
    }

    for (int round = 0; round < kStopRounds; ++round) {
        QThread::msleep(kStopWaitMs);
        PortSnapshot after = snapshot();
        if (!listsPid(after, pid))
            return after;
    }
    return snapshot();
}

QList<PortEntry> PortScanner::scanListeningPorts()
{
    // The kernel's list serves twice: for discovery where lsof is missing, and for the listeners
    // of other users that no listing can attribute to a process. With lsof it is read after the
    // listing, so a listener that closes meanwhile cannot stay behind as another user's row with
    // nothing left listening.
    std::optional<ListenerSockets> sockets;
    QList<PortEntry> entries;
    // Some distributions install no lsof; the kernel's socket list and /proc give the same entries.
    if (isInstalled(m_tools.lsof)) {
        entries = scanWithTools();
        if (m_tools.otherUsers)
            sockets = ListenerWatch::listeners();
    } else {
        sockets = ListenerWatch::listeners();
        entries = scanNative(sockets);
    }
    addProcessDetails(entries);
    if (sockets && m_tools.otherUsers)
        entries = PortDiscovery::withOtherUsersListeners(
            entries, *sockets, ProcessDetails::currentUid(), &ProcessDetails::userName);
    return entries;
}

QList<PortEntry> PortScanner::scanWithTools() const
{
    const ProcessResult listing = ProcessRunner::run(m_tools.lsof, PortDiscovery::lsofArguments());
    if (listing.stdOut.isEmpty())
        return {};
    return PortDiscovery::parseListeners(listing.stdOut, readPSMap(PortDiscovery::listedPids(listing.stdOut)));
}

// Owner and working directory per listening process, once per pid however many ports it has.
void PortScanner::addProcessDetails(QList<PortEntry> &entries)
{
    QHash<qint32, std::pair<QString, QString>> known;
    for (PortEntry &entry : entries) {
        if (!entry.hasProcess())
            continue;
        auto at = known.find(entry.pid);
        if (at == known.end()) {
            const std::optional<quint32> uid = ProcessDetails::ownerUid(entry.pid);
            at = known.insert(entry.pid,
                { uid ? ProcessDetails::userName(*uid) : QString(), ProcessDetails::workingDirectory(entry.pid) });
        }
        entry.user = at->first;
        entry.cwd = at->second;
    }
}

QList<PortEntry> PortScanner::scanNative(const std::optional<ListenerSockets> &sockets) const
{
    if (!sockets)
        return {};
    const QList<OwnedSocket> owned = ProcDiscovery::socketOwners(*sockets);
    if (owned.isEmpty())
        return {};
    QSet<qint32> pids;
    for (const OwnedSocket &socket : owned)
        pids.insert(socket.pid);
    return PortDiscovery::joinListeners(owned, readPSMap(pids));
}

// The names of the other users who listen on `port`, as the rows show them; "" when none does (any more).
QString PortScanner::listenerOwner(qint64 port)
{
    const std::optional<ListenerSockets> sockets = ListenerWatch::listeners();
    if (!sockets)
        return QString();
    const QList<PortEntry> others
        = PortDiscovery::withOtherUsersListeners({}, *sockets, ProcessDetails::currentUid(), &ProcessDetails::userName);
    for (const PortEntry &entry : others) {
        if (entry.port == port)
            return entry.user;
    }
    return QString();
}

// The row the user acted on may be up to one poll old: its process can have exited and the
// kernel can have handed the pid to an unrelated program. Signalling only a pid that still
// owns the port keeps a stale row from stopping the wrong process.
bool PortScanner::stillListens(qint32 pid, qint64 port) const
{
    const ProcessResult result = ProcessRunner::run(m_tools.lsof, PortDiscovery::ownerCheckArguments(pid, port));
    const QString expected = QStringLiteral("p") + QString::number(pid);
    const QStringList lines = result.stdOut.split(QLatin1Char('\n'));
    return std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) { return line == expected; });
}

ProcessTable PortScanner::readPSMap(const QSet<qint32> &pids) const
{
    if (!isInstalled(m_tools.ps))
        return ProcDiscovery::processTable(pids);
    return PortDiscovery::parseProcessTable(ProcessRunner::run(m_tools.ps, PortDiscovery::psArguments()).stdOut, pids);
}

void PortScanner::persistLocked()
{
    PortStateFile::store(m_stateURL, m_state);
}
