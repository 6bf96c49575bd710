#include "PortScanner.h"

#include "ListenerWatch.h"
#include "PortDiscovery.h"
#include "PortLogic.h"
#include "ProcDiscovery.h"
#include "ProcessDetails.h"
#include "ProcessRunner.h"
#include "StateDirectoryLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace {

constexpr int kStopWaitMs = 140;
constexpr int kStopRounds = 3;
constexpr qint32 kHighestSystemPid = 100;
// Another instance holds the state directory's lock only while it re-reads and writes a small file.
constexpr std::chrono::milliseconds kStateLockWait { 1000 };

QString defaultConfigDir()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir(xdg).filePath(QStringLiteral("tarnwick"));
    return QDir(QDir::homePath()).filePath(QStringLiteral(".config/tarnwick"));
}

// A lock appends the port and sorts the whole list; an unlock removes its first copy. Changes to
// different ports give the same list in any order, so unsaved ones can be replayed onto a newer file.
void applyChange(QList<qint64> &ports, qint64 port, bool locked)
{
    const qsizetype at = ports.indexOf(port);
    if (locked && at < 0) {
        ports.append(port);
        std::sort(ports.begin(), ports.end());
    } else if (!locked && at >= 0) {
        ports.removeAt(at);
    }
}

// The process exists and we may not signal it: kill(2)'s own permission rule, with no signal sent.
bool isAnotherUsersProcess(qint32 pid)
{
    return ::kill(pid_t(pid), 0) != 0 && errno == EPERM;
}

// The process's real, effective, saved and file-system uids, as /proc/<pid>/status lists them; that
// file stays readable when a process that dropped its privileges makes its other /proc files root's.
// Empty when /proc hides the process (hidepid) or it has gone.
QList<uint> processUids(qint32 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (!line.startsWith("Uid:"))
            continue;
        QList<uint> uids;
        for (const QByteArray &field : line.mid(4).simplified().split(' ')) {
            bool ok = false;
            const uint uid = field.toUInt(&ok);
            if (ok)
                uids.append(uid);
        }
        return uids;
    }
    return {};
}

// Whether the kernel's socket list shows a listener on `port` owned by one of `uids` (by anyone
// when they are not known). When the list cannot be read, the answer is yes: the caller has
// already seen that the process exists and is not ours, which is the refusal's reason either way.
bool kernelListsListener(qint64 port, const QList<uint> &uids)
{
    const TarnwickResult<ListenerSockets> sockets = ListenerWatch::listeners();
    if (!sockets)
        return true;
    return std::any_of(sockets->cbegin(), sockets->cend(), [&](const ListenerSocket &socket) {
        return socket.port == port && (uids.isEmpty() || uids.contains(socket.uid));
    });
}

TarnwickError anotherUsersProcess(qint32 pid)
{
    return TarnwickError::terminateFailed(QStringLiteral("Process %1 belongs to another user.").arg(pid));
}

TarnwickError couldNotCheck(qint32 pid, const QString &reason)
{
    return TarnwickError::terminateFailed(QStringLiteral("Could not check process %1: %2").arg(pid).arg(reason));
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

PortScanner::PortScanner(std::optional<QString> configDir, PortTools tools, ToolTimeLimits limits)
    : m_stateURL(QDir(configDir.value_or(defaultConfigDir())).filePath(QStringLiteral("state.json")))
    , m_tools(std::move(tools))
    , m_limits(limits)
{
    // Stamp before reading: a change that lands in between then shows at the next look.
    m_stateStamp = PortStateFile::stamp(m_stateURL);
    m_state = PortStateFile::load(m_stateURL);
}

QString PortScanner::stateURL() const
{
    return m_stateURL;
}

PortSnapshot PortScanner::snapshot()
{
    QList<PortEntry> entries = scanListeningPorts();
    followStateFile();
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

TarnwickResult<void> PortScanner::flipProtected(qint64 port)
{
    std::lock_guard guard(m_lock);
    const QString directory = QFileInfo(m_stateURL).absolutePath();
    QDir().mkpath(directory);
    const StateDirectoryLock directoryLock(directory, kStateLockWait);
    adoptStateFileLocked();
    const bool locked = !m_state.protectedPorts.contains(port);
    applyChange(m_state.protectedPorts, port, locked);
    m_unsaved.insert(port, locked);
    // Without the directory's lock a write could drop another instance's change.
    if (!directoryLock.isHeld())
        return TarnwickError::saveFailed(directoryLock.errorText());
    return persistLocked();
}

PortSnapshot PortScanner::toggleProtected(qint64 port)
{
    flipProtected(port);
    return snapshot();
}

TarnwickResult<void> PortScanner::setProtected(qint64 port, bool locked)
{
    // Through flipProtected, so a named state takes exactly the same path to the file as a click.
    // A file that lists the port more than once needs one unlock per copy; the bound only guards against
    // another writer flipping it back each time. The last flip's failure is the one that counts: an
    // earlier one's change is in the file once a later one is saved.
    TarnwickResult<void> saved;
    for (int round = 0; round < 64 && protectedPorts().contains(port) != locked; ++round)
        saved = flipProtected(port);
    return saved;
}

QList<qint64> PortScanner::protectedPorts()
{
    followStateFile();
    std::lock_guard guard(m_lock);
    return m_state.protectedPorts;
}

PortSnapshot PortScanner::terminate(qint32 pid, std::optional<qint64> port, bool force)
{
    TarnwickResult<PortSnapshot> stopped = stop(pid, port, force);
    if (!stopped)
        throw stopped.error();
    return std::move(stopped).value();
}

TarnwickResult<PortSnapshot> PortScanner::stop(qint32 pid, std::optional<qint64> port, bool force)
{
    followStateFile();
    QSet<qint64> locked;
    {
        std::lock_guard guard(m_lock);
        locked = QSet<qint64>(m_state.protectedPorts.cbegin(), m_state.protectedPorts.cend());
    }
    if (port && locked.contains(*port))
        return TarnwickError::protectedPort(*port);
    // A row without a process is another user's listener: there is nothing this user may signal.
    if (pid == 0 && port)
        return TarnwickError::otherUser(*port, listenerOwner(*port));
    // pid 100 and below covers init, kernel threads and the negative ids kill reads as groups.
    if (pid <= kHighestSystemPid || pid == qint32(QCoreApplication::applicationPid()))
        return TarnwickError::systemProcess();
    if (port) {
        if (const TarnwickResult<void> owns = checkOwner(pid, *port); !owns)
            return owns.error();
    }

    const TarnwickResult<ProcessResult> result = ProcessRunner::run(
        m_tools.kill, { force ? QStringLiteral("-9") : QStringLiteral("-15"), QString::number(pid) }, m_limits.kill);
    // A kill that did not run to its end says why in the runner's words.
    if (!result)
        return TarnwickError::terminateFailed(result.error().errorDescription().trimmed());
    if (result->exitCode != 0) {
        // kill's "Operation not permitted", in whatever language the tool speaks.
        if (isAnotherUsersProcess(pid))
            return anotherUsersProcess(pid);
        const QString message = result->stdErr.trimmed();
        return TarnwickError::terminateFailed(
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

TarnwickResult<QList<PortEntry>> PortScanner::scan()
{
    ScanOutcome outcome = scanAll();
    if (!outcome.failures.isEmpty())
        return outcome.failures.first();
    return std::move(outcome.entries);
}

QList<PortEntry> PortScanner::scanListeningPorts()
{
    return scanAll().entries;
}

PortScanner::ScanOutcome PortScanner::scanAll()
{
    // The kernel's list serves twice: for discovery, and for the listeners of other users that no
    // listing can attribute to a process. With lsof it is read after the listing, so a listener that
    // closes meanwhile cannot stay behind as another user's row with nothing left listening.
    std::optional<TarnwickResult<ListenerSockets>> sockets;
    ScanOutcome outcome;
    const bool lsofInstalled = isInstalled(m_tools.lsof);
    const bool kernelFirst = m_tools.discovery == PortTools::Discovery::kernelFirst;
    if (kernelFirst || !lsofInstalled) {
        sockets = ListenerWatch::listeners();
        outcome = *sockets ? scanNative(**sockets, kernelFirst) : ScanOutcome { {}, { sockets->error() } };
        // lsof and ps where the kernel's list or /proc cannot be read; when they fail too, the scan
        // says why the kernel's way failed first.
        if (kernelFirst && lsofInstalled && !outcome.failures.isEmpty()) {
            ScanOutcome withTools = scanWithTools();
            if (withTools.failures.isEmpty()) {
                outcome = std::move(withTools);
                sockets = ListenerWatch::listeners();
            } else {
                outcome.failures.append(withTools.failures);
            }
        } else if (!*sockets) {
            sockets.reset(); // its failure is the scan's already
        }
    } else {
        outcome = scanWithTools();
        if (m_tools.otherUsers) {
            sockets = ListenerWatch::listeners();
            if (!*sockets)
                outcome.failures.append(sockets->error());
        }
    }
    addProcessDetails(outcome.entries);
    if (sockets && *sockets && m_tools.otherUsers)
        outcome.entries = PortDiscovery::withOtherUsersListeners(
            outcome.entries, **sockets, ProcessDetails::currentUid(), &ProcessDetails::userName);
    return outcome;
}

PortScanner::ScanOutcome PortScanner::scanWithTools() const
{
    const TarnwickResult<ProcessResult> listing
        = ProcessRunner::run(m_tools.lsof, PortDiscovery::lsofArguments(), m_limits.listing);
    // A listing cut short by a signal or the time limit has no output left to parse (a socket line
    // cut after two digits would name another port).
    if (!listing)
        return { {}, { listing.error() } };
    // lsof lists nothing, and exits with 1, when nothing listens.
    if (listing->stdOut.isEmpty())
        return {};
    const TarnwickResult<ProcessTable> processes = readPSMap(PortDiscovery::listedPids(listing->stdOut));
    ScanOutcome outcome { PortDiscovery::parseListeners(listing->stdOut, processes.valueOr({})), {} };
    if (!processes)
        outcome.failures.append(processes.error());
    return outcome;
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

PortScanner::ScanOutcome PortScanner::scanNative(const ListenerSockets &sockets, bool procTable) const
{
    const TarnwickResult<QList<OwnedSocket>> owned = ProcDiscovery::socketOwners(sockets);
    if (!owned)
        return { {}, { owned.error() } };
    if (owned->isEmpty())
        return {};
    QSet<qint32> pids;
    for (const OwnedSocket &socket : *owned)
        pids.insert(socket.pid);
    const TarnwickResult<ProcessTable> processes = procTable ? ProcDiscovery::processTable(pids) : readPSMap(pids);
    ScanOutcome outcome { PortDiscovery::joinListeners(*owned, processes.valueOr({})), {} };
    if (!processes)
        outcome.failures.append(processes.error());
    return outcome;
}

// The names of the other users who listen on `port`, as the rows show them; "" when none does (any more).
QString PortScanner::listenerOwner(qint64 port)
{
    const TarnwickResult<ListenerSockets> sockets = ListenerWatch::listeners();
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
// owns the port keeps a stale row from stopping the wrong process. Without privileges lsof
// cannot see another user's sockets, so an empty answer alone does not mean the port is free.
TarnwickResult<void> PortScanner::checkOwner(qint32 pid, qint64 port) const
{
    if (isInstalled(m_tools.lsof)) {
        const TarnwickResult<ProcessResult> result
            = ProcessRunner::run(m_tools.lsof, PortDiscovery::ownerCheckArguments(pid, port), m_limits.listing);
        if (!result)
            return couldNotCheck(pid, result.error().errorDescription().trimmed());
        const QString expected = QStringLiteral("p") + QString::number(pid);
        const QStringList lines = result->stdOut.split(QLatin1Char('\n'));
        if (std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) { return line == expected; }))
            return {};
        // lsof exits with 1 when nothing matched; anything else is no answer at all.
        if (result->exitCode != 0 && result->exitCode != 1) {
            const QString reason = result->stdErr.trimmed();
            return couldNotCheck(pid,
                reason.isEmpty() ? QStringLiteral("%1 exited with status %2").arg(m_tools.lsof).arg(result->exitCode)
                                 : reason);
        }
    } else {
        const TarnwickResult<ListenerSockets> sockets = ListenerWatch::listeners();
        if (!sockets)
            return couldNotCheck(pid, sockets.error().errorDescription());
        ListenerSockets onPort;
        for (const ListenerSocket &socket : *sockets) {
            if (socket.port == port)
                onPort.append(socket);
        }
        if (ProcDiscovery::holdsAny(pid, onPort))
            return {};
    }
    if (isAnotherUsersProcess(pid) && kernelListsListener(port, processUids(pid)))
        return anotherUsersProcess(pid);
    return TarnwickError::terminateFailed(
        QStringLiteral("Process %1 no longer listens on :%2. Refresh and try again.").arg(pid).arg(port));
}

TarnwickResult<ProcessTable> PortScanner::readPSMap(const QSet<qint32> &pids) const
{
    if (!isInstalled(m_tools.ps))
        return ProcDiscovery::processTable(pids);
    const TarnwickResult<ProcessResult> table
        = ProcessRunner::run(m_tools.ps, PortDiscovery::psArguments(), m_limits.listing);
    if (!table)
        return table.error();
    return PortDiscovery::parseProcessTable(table->stdOut, pids);
}

void PortScanner::followStateFile()
{
    const PortStateFile::Stamp now = PortStateFile::stamp(m_stateURL);
    std::lock_guard guard(m_lock);
    if (!(now == m_stateStamp))
        adoptStateFileLocked();
}

void PortScanner::adoptStateFileLocked()
{
    m_stateStamp = PortStateFile::stamp(m_stateURL);
    PortState state = PortStateFile::load(m_stateURL);
    for (auto it = m_unsaved.cbegin(); it != m_unsaved.cend(); ++it)
        applyChange(state.protectedPorts, it.key(), it.value());
    m_state = std::move(state);
}

TarnwickResult<void> PortScanner::persistLocked()
{
    const TarnwickResult<void> stored = PortStateFile::store(m_stateURL, m_state);
    if (!stored)
        return stored;
    m_unsaved.clear();
    m_stateStamp = PortStateFile::stamp(m_stateURL);
    return {};
}
