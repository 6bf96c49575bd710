#include "PortScanner.h"

#include "ContainerEngineClient.h"
#include "ContainerMatch.h"
#include "ForwarderPorts.h"
#include "ListenerWatch.h"
#include "PortDiscovery.h"
#include "PortGrouping.h"
#include "PortLogic.h"
#include "ProcDiscovery.h"
#include "ProcessDetails.h"
#include "ProcessRunner.h"
#include "ProcessSignal.h"
#include "StateDirectoryLock.h"
#include "TarnwickLogging.h"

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
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kStopWaitMs = 140;
constexpr int kStopRounds = 3;
constexpr qint32 kHighestSystemPid = 100;
// Another instance holds the state directory's lock only while it re-reads and writes a small file.
constexpr std::chrono::milliseconds kStateLockWait { 2000 };
// The inode the kernel gives the first pid namespace (PROC_PID_INIT_INO), the same on every boot.
constexpr ino_t kFirstPidNamespaceInode = 0xEFFFFFFCU;

// HOME, or where it is unset or not absolute (a service started without it) the password database's
// home: QDir::homePath() would answer "/", and the state would land in /.config.
QString homeDirectory()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty() && QDir::isAbsolutePath(home))
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry {};
    passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
        && found->pw_dir[0] == '/')
        return QFile::decodeName(found->pw_dir);
    return QDir::homePath();
}

QString defaultConfigDir()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir(xdg).filePath(QStringLiteral("tarnwick"));
    return QDir(homeDirectory()).filePath(QStringLiteral(".config/tarnwick"));
}

// Whether this process sees the machine's own pid numbering, where the low pids are init and the
// kernel's threads. In a container's pid namespace they are the container's programs: pid 2 there
// is as likely as not the user's server. NSpid lists one pid per namespace level the process is in.
bool inFirstPidNamespace()
{
    static const bool first = [] {
        struct stat info { };
        if (::stat("/proc/self/ns/pid", &info) == 0 && info.st_ino != kFirstPidNamespaceInode)
            return false;
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
                if (line.startsWith("NSpid:"))
                    return line.mid(6).simplified().split(' ').size() <= 1;
            }
        }
        return true;
    }();
    return first;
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
    return std::any_of(snapshot.entries.cbegin(), snapshot.entries.cend(),
        [pid](const PortEntry &e) { return e.pid == pid || e.pids.contains(pid); });
}

} // namespace

PortScanner::PortScanner(std::optional<QString> configDir, PortTools tools, ToolTimeLimits limits)
    : m_stateURL(QDir(configDir.value_or(defaultConfigDir())).filePath(QStringLiteral("state.json")))
    , m_tools(std::move(tools))
    , m_limits(limits)
    , m_containers(m_tools.engineSockets, limits.engineListing)
{
    std::lock_guard guard(m_lock);
    adoptStateFileLocked();
}

std::optional<QString> PortScanner::takeInvalidStateMoved()
{
    followStateFile();
    std::lock_guard guard(m_lock);
    return std::exchange(m_invalidStateMoved, std::nullopt);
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

PortSnapshot PortScanner::terminate(
    qint32 pid, std::optional<qint64> port, bool force, std::optional<quint64> listedStart)
{
    TarnwickResult<PortSnapshot> stopped = stop(pid, port, force, listedStart);
    if (!stopped)
        throw stopped.error();
    return std::move(stopped).value();
}

TarnwickResult<PortSnapshot> PortScanner::stop(
    qint32 pid, std::optional<qint64> port, bool force, std::optional<quint64> listedStart)
{
    followStateFile();
    QSet<qint64> locked;
    {
        std::lock_guard guard(m_lock);
        locked = QSet<qint64>(m_state.protectedPorts.cbegin(), m_state.protectedPorts.cend());
    }
    if (port && locked.contains(*port))
        return TarnwickError::protectedPort(*port);
    // Before any other rule: a container's port is the engine's to free, whoever its forwarder runs as.
    if (port && m_containers.isEnabled()) {
        std::optional<QString> name = pid > 0 ? ProcDiscovery::shortName(pid) : std::nullopt;
        bool forwarder = name && ContainerMatch::isForwarderName(*name);
        qint32 forwarderPid = pid;
        if (forwarder || pid == 0) {
            if (const std::optional<ContainerInfo> container = containerOn(pid, *port))
                return stopContainer(*container, *port, force);
        }
        // Root's docker-proxy, which this user cannot see listen, still names the port on its command line.
        if (pid == 0) {
            if (const qint32 proxy = ForwarderPorts::dockerProxies().value(*port); proxy > 0) {
                forwarder = true;
                name = QStringLiteral("docker-proxy");
                forwarderPid = proxy;
            }
        }
        if (forwarder) {
            const ContainerSurvey survey = m_containers.lastSurvey();
            const std::optional<quint32> owner = ProcessDetails::ownerUid(forwarderPid);
            const TarnwickError reason
                = ContainerMatch::unreachableReason(survey.failures, survey.asked, *name, owner && *owner == 0, *port);
            return TarnwickError::containerUnreachable(
                reason.errorDescription(), ContainerMatch::enableHint(reason, survey.asked));
        }
    }
    // A row without a process is another user's listener: there is nothing this user may signal.
    if (pid == 0 && port)
        return TarnwickError::otherUser(*port, listenerOwner(*port));
    // pid 100 and below covers init and the kernel's threads, in the machine's own pid namespace; in
    // any namespace pid 1 is its init, and 0 and below are the process groups kill reads them as.
    if (pid <= 1 || (pid <= kHighestSystemPid && inFirstPidNamespace())
        || pid == qint32(QCoreApplication::applicationPid()))
        return TarnwickError::systemProcess();
    if (port) {
        if (const TarnwickResult<void> owns = checkOwner(pid, *port); !owns)
            return owns.error();
    }

    if (const TarnwickResult<void> sent = signal(pid, force, listedStart); !sent)
        return sent.error();

    // With a port, the port tells: a master gone while a worker still serves has not stopped anything.
    const auto stopped
        = [&](const PortSnapshot &after) { return port ? !after.listsPort(*port) : !listsPid(after, pid); };
    for (int round = 0; round < kStopRounds; ++round) {
        QThread::msleep(kStopWaitMs);
        PortSnapshot after = snapshot();
        if (stopped(after))
            return after;
    }
    return snapshot();
}

// Through a pidfd, so the process checked is the one signalled; the kill tool only where the kernel
// or a sandbox refuses pidfds, and for stand-in tools, with the listed start time checked just before it.
TarnwickResult<void> PortScanner::signal(qint32 pid, bool force, std::optional<quint64> listedStart) const
{
    if (m_tools.pidfds) {
        const TarnwickResult<ProcessSignal::Sent> sent
            = ProcessSignal::send(pid, force ? SIGKILL : SIGTERM, listedStart);
        if (!sent)
            return sent.error();
        if (*sent == ProcessSignal::Sent::yes)
            return {};
    }
    if (const TarnwickResult<void> listed = ProcessSignal::checkListed(pid, listedStart); !listed)
        return listed.error();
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
        qCInfo(lcStop).noquote() << m_tools.kill << "failed for" << pid << ":" << message;
        return TarnwickError::terminateFailed(
            message.isEmpty() ? QStringLiteral("Process could not be stopped.") : message);
    }
    return {};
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
            qCInfo(lcScan).noquote() << "Listing with lsof and ps:" << outcome.failures.first().errorDescription();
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
        // Beside a listing that worked, the kernel's list only adds other users' listeners; without it the
        // scan still lists every process this user can see.
        if (m_tools.otherUsers)
            sockets = ListenerWatch::listeners();
    }
    outcome.entries = PortGrouping::groupOwners(outcome.entries, &PortGrouping::parentFromProc);
    addProcessDetails(outcome.entries);
    if (sockets && *sockets && m_tools.otherUsers)
        outcome.entries = PortDiscovery::withOtherUsersListeners(
            outcome.entries, **sockets, ProcessDetails::currentUid(), &ProcessDetails::userName);
    outcome.entries = m_containers.annotate(outcome.entries);
    markHiddenForwarders(outcome.entries);
    return outcome;
}

void PortScanner::markHiddenForwarders(QList<PortEntry> &entries) const
{
    if (!m_containers.isEnabled())
        return;
    const auto unexplained = [](const PortEntry &entry) { return !entry.hasProcess() && !entry.container; };
    // /proc is read only when some listener has no process to show and no container to stand for it.
    if (std::none_of(entries.cbegin(), entries.cend(), unexplained))
        return;
    const QHash<qint64, qint32> proxies = ForwarderPorts::dockerProxies();
    for (PortEntry &entry : entries) {
        if (unexplained(entry) && proxies.contains(entry.port)) {
            entry.isForwarded = true;
            entry.process = QStringLiteral("docker-proxy");
        }
    }
}

std::optional<ContainerInfo> PortScanner::containerOn(qint32 pid, qint64 port)
{
    // A fresh answer: the row the user acted on may be a poll old, and the container may be another one now.
    m_containers.surveyNow();
    const QList<PortEntry> entries = scanListeningPorts();
    const PortEntry *onPort = nullptr;
    for (const PortEntry &entry : entries) {
        if (entry.port != port || !entry.container)
            continue;
        // The forwarder itself first; a merged row stands for the other forwarder of its pair.
        if (entry.pid == pid)
            return entry.container;
        if (!onPort)
            onPort = &entry;
    }
    return onPort ? onPort->container : std::nullopt;
}

TarnwickResult<PortSnapshot> PortScanner::stopContainer(const ContainerInfo &container, qint64 port, bool force)
{
    const ContainerEngineSocket socket { container.engine == u"podman" ? ContainerEngineSocket::Api::podman
                                                                       : ContainerEngineSocket::Api::docker,
        container.socket };
    if (const TarnwickResult<void> stopped
        = ContainerEngineClient(socket).stop(container.id, force, m_limits.engineStop);
        !stopped) {
        return TarnwickError::terminateFailed(
            QStringLiteral("%1 could not %2 %3 (%4)")
                .arg(container.engine, force ? QStringLiteral("kill") : QStringLiteral("stop"), container.name,
                    stopped.error().errorDescription()));
    }
    const auto holdsPort = [&](const PortSnapshot &snapshot) {
        return std::any_of(snapshot.entries.cbegin(), snapshot.entries.cend(), [&](const PortEntry &entry) {
            return entry.port == port && entry.container && entry.container->id == container.id;
        });
    };
    // The engine answers once the container has ended; its forwarders let go of the port just after.
    m_containers.surveyNow();
    PortSnapshot after = snapshot();
    for (int round = 0; round < kStopRounds && holdsPort(after); ++round) {
        QThread::msleep(kStopWaitMs);
        after = snapshot();
    }
    return after;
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

// Owner, working directory and start time per listening process, once per pid however many ports it has.
void PortScanner::addProcessDetails(QList<PortEntry> &entries)
{
    struct Details {
        QString user;
        QString cwd;
        quint64 startTime = 0;
    };
    QHash<qint32, Details> known;
    for (PortEntry &entry : entries) {
        if (!entry.hasProcess())
            continue;
        auto at = known.find(entry.pid);
        if (at == known.end()) {
            const std::optional<quint32> uid = ProcessDetails::ownerUid(entry.pid);
            const std::optional<ProcessDetails::StatFields> stat = ProcessDetails::statFields(entry.pid);
            at = known.insert(entry.pid,
                { uid ? ProcessDetails::userName(*uid) : QString(), ProcessDetails::workingDirectory(entry.pid),
                    stat ? stat->startTime : 0 });
        }
        entry.user = at->user;
        entry.cwd = at->cwd;
        entry.startTime = at->startTime;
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
    // Stamp before reading: a change that lands in between then shows at the next look.
    m_stateStamp = PortStateFile::stamp(m_stateURL);
    PortStateFile::Loaded loaded = PortStateFile::read(m_stateURL);
    m_setAsideFailure.reset();
    if (loaded.invalid) {
        // Kept for the user before anything can be written over it; the list starts empty.
        const TarnwickResult<QString> kept = PortStateFile::setAside(m_stateURL);
        if (kept) {
            qCInfo(lcState).noquote() << m_stateURL << "does not parse; kept as" << *kept;
            m_invalidStateMoved = *kept;
        } else {
            qCInfo(lcState).noquote() << kept.error().errorDescription();
            m_setAsideFailure = kept.error();
        }
        m_stateStamp = PortStateFile::stamp(m_stateURL);
    }
    // One copy of each port, the first in the file's order: a port written twice needs one unlock.
    PortState state;
    for (const qint64 port : std::as_const(loaded.state.protectedPorts)) {
        if (!state.protectedPorts.contains(port))
            state.protectedPorts.append(port);
    }
    for (auto it = m_unsaved.cbegin(); it != m_unsaved.cend(); ++it)
        applyChange(state.protectedPorts, it.key(), it.value());
    m_state = std::move(state);
}

TarnwickResult<void> PortScanner::persistLocked()
{
    // An unreadable file that could not be moved aside is not written over.
    if (m_setAsideFailure)
        return *m_setAsideFailure;
    const TarnwickResult<void> stored = PortStateFile::store(m_stateURL, m_state);
    if (!stored)
        return stored;
    m_unsaved.clear();
    m_stateStamp = PortStateFile::stamp(m_stateURL);
    return {};
}
