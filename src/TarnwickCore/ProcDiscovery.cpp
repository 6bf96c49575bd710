#include "ProcDiscovery.h"

#include "PortAddress.h"
#include "PortLogic.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Reads a small /proc file whole; nothing when it cannot be opened (the process has gone).
std::optional<QByteArray> readProcFile(const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray data;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ::close(fd);
            if (got < 0)
                return std::nullopt;
            return data;
        }
        data.append(buffer, got);
    }
}

std::optional<qint32> pidOf(const char *name)
{
    if (*name < '1' || *name > '9')
        return std::nullopt;
    long long value = 0;
    for (const char *c = name; *c; ++c) {
        if (*c < '0' || *c > '9')
            return std::nullopt;
        value = value * 10 + (*c - '0');
        if (value > INT32_MAX)
            return std::nullopt;
    }
    return qint32(value);
}

// The inode of a "socket:[12345]" link, or 0 for any other kind of descriptor.
quint64 socketInode(const char *link, ssize_t length)
{
    static constexpr char prefix[] = "socket:[";
    constexpr ssize_t prefixLength = sizeof prefix - 1;
    if (length <= prefixLength + 1 || std::memcmp(link, prefix, prefixLength) != 0 || link[length - 1] != ']')
        return 0;
    quint64 inode = 0;
    for (ssize_t i = prefixLength; i < length - 1; ++i) {
        if (link[i] < '0' || link[i] > '9')
            return 0;
        inode = inode * 10 + quint64(link[i] - '0');
    }
    return inode;
}

QByteArray procPath(qint32 pid, const char *leaf)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/%s", int(pid), leaf);
    return QByteArray(path);
}

std::optional<QByteArray> readComm(qint32 pid)
{
    std::optional<QByteArray> comm = readProcFile(procPath(pid, "comm").constData());
    if (comm && comm->endsWith('\n'))
        comm->chop(1);
    return comm;
}

// The length of the character of the locale that starts `at`, or 0 when the bytes there are no
// printable character.
size_t printableLength(const char *at, size_t left)
{
    std::mbstate_t state {};
    wchar_t wide = 0;
    const size_t length = std::mbrtowc(&wide, at, left, &state);
    if (length == 0 || length == size_t(-1) || length == size_t(-2))
        return 0;
    return std::iswprint(wint_t(wide)) ? length : 0;
}

bool utf8Locale()
{
    const char *codeset = ::nl_langinfo(CODESET);
    return codeset && (!std::strcmp(codeset, "UTF-8") || !std::strcmp(codeset, "utf8"));
}

// ps's escaping of one text of the process (a command line or a comm in brackets).
QByteArray psEscape(QByteArray text)
{
    if (!utf8Locale()) {
        for (char &c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7f)
                c = '.';
            else if (byte >= 0x80)
                c = '?';
        }
        return text;
    }
    QByteArray out;
    out.reserve(text.size());
    const char *at = text.constData();
    size_t left = size_t(text.size());
    while (left > 0) {
        std::mbstate_t state {};
        wchar_t wide = 0;
        const size_t length = std::mbrtowc(&wide, at, left, &state);
        if (length == 0 || length == size_t(-1) || length == size_t(-2)) {
            // Not a character: one "?" for the byte.
            out.append('?');
            ++at;
            --left;
        } else {
            // A character that cannot be shown is one "?", whatever its length.
            if (std::iswprint(wint_t(wide)))
                out.append(at, qsizetype(length));
            else
                out.append('?');
            at += length;
            left -= length;
        }
    }
    return out;
}

// Resident memory in KiB from statm ("size resident shared text lib data dt", in pages), as ps's rss.
std::optional<quint64> residentKiBOf(qint32 pid)
{
    static const quint64 kPageKiB = quint64(std::max(1L, ::sysconf(_SC_PAGESIZE) / 1024));
    const std::optional<QByteArray> statm = readProcFile(procPath(pid, "statm").constData());
    if (!statm)
        return std::nullopt;
    const QList<QByteArray> fields = statm->split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    bool ok = false;
    const quint64 residentPages = fields.at(1).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return residentPages * kPageKiB;
}

struct Held {
    qint32 pid;
    int fd;
    const ListenerSocket *socket;
};

// Appends the descriptors of `pid` that are one of the sockets in `ports` (inode to socket).
void collectHeld(qint32 pid, const QHash<quint64, const ListenerSocket *> &ports, QList<Held> &held)
{
    const QByteArray fdPath = procPath(pid, "fd");
    const int fdDir = ::open(fdPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir < 0)
        return;
    DIR *descriptors = ::fdopendir(fdDir);
    if (!descriptors) {
        ::close(fdDir);
        return;
    }
    while (const dirent *descriptor = ::readdir(descriptors)) {
        if (descriptor->d_name[0] < '0' || descriptor->d_name[0] > '9')
            continue;
        char link[64];
        const ssize_t length = ::readlinkat(fdDir, descriptor->d_name, link, sizeof link);
        if (length <= 0)
            continue;
        const quint64 inode = socketInode(link, length);
        if (!inode)
            continue;
        const auto port = ports.constFind(inode);
        if (port != ports.cend())
            held.append({ pid, std::atoi(descriptor->d_name), *port });
    }
    ::closedir(descriptors); // closes fdDir too
}

// Every child of every thread of `pid` (a worker forked from any thread); none once it has gone.
QList<qint32> childrenOfAllThreads(qint32 pid)
{
    QList<qint32> children;
    const QByteArray taskPath = procPath(pid, "task");
    DIR *tasks = ::opendir(taskPath.constData());
    if (!tasks)
        return children;
    while (const dirent *task = ::readdir(tasks)) {
        if (!pidOf(task->d_name))
            continue;
        const QByteArray path = taskPath + '/' + task->d_name + "/children";
        const std::optional<QByteArray> text = readProcFile(path.constData());
        if (!text)
            continue;
        for (const QByteArray &field : text->split(' ')) {
            if (const std::optional<qint32> child = pidOf(field.trimmed().constData()))
                children.append(*child);
        }
    }
    ::closedir(tasks);
    return children;
}

// The fields of /proc/<pid>/stat after the name, from the state on ("pid (comm) state ppid ..."); the
// name may hold spaces and parentheses, and its last ")" ends it. Nothing once the process has gone.
std::optional<QList<QByteArray>> statFields(qint32 pid)
{
    const std::optional<QByteArray> stat = readProcFile(procPath(pid, "stat").constData());
    if (!stat)
        return std::nullopt;
    const qsizetype close = stat->lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    return stat->mid(close + 2).split(' ');
}

std::optional<qint32> parentOf(qint32 pid)
{
    const std::optional<QList<QByteArray>> fields = statFields(pid);
    if (!fields || fields->size() < 2)
        return std::nullopt;
    return pidOf(fields->at(1).constData());
}

// Whether the kernel lists each thread's children; without that list no relative can be found, and
// the walk looks at every process.
bool childrenListed()
{
    static const bool listed = [] {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/task/%d/children", int(::getpid()), int(::getpid()));
        return ::access(path, R_OK) == 0;
    }();
    return listed;
}

// A socket one process holds can be held by others only through inheritance (a pre-fork server's
// workers, a launcher that keeps the socket it handed down) or by being passed over a Unix socket,
// which servers do to their own children. So a walk that ended early also looks at every
// descendant of a holder and at the ancestors of each holder, none of them twice.
void collectFromRelatives(const QHash<quint64, const ListenerSocket *> &ports, QList<Held> &held, QSet<qint32> &walked)
{
    const auto visit = [&](qint32 pid) {
        if (walked.contains(pid))
            return;
        walked.insert(pid);
        collectHeld(pid, ports, held);
    };
    QSet<qint32> holders;
    for (const Held &h : std::as_const(held))
        holders.insert(h.pid);
    for (const qint32 holder : std::as_const(holders)) {
        for (std::optional<qint32> up = parentOf(holder); up; up = parentOf(*up))
            visit(*up);
    }
    // The descendants of every holder, including the ancestors just found holding one.
    QList<qint32> pending;
    QSet<qint32> expanded;
    for (const Held &h : std::as_const(held)) {
        if (!expanded.contains(h.pid)) {
            expanded.insert(h.pid);
            pending.append(h.pid);
        }
    }
    while (!pending.isEmpty()) {
        for (const qint32 child : childrenOfAllThreads(pending.takeLast())) {
            if (expanded.contains(child))
                continue;
            expanded.insert(child);
            visit(child);
            pending.append(child);
        }
    }
}

// What a walk over the descriptors of a list of processes found.
struct Walk {
    QList<Held> held;
    QSet<qint32> walked; // every process whose descriptors were read
    bool stoppedEarly = false; // some processes were left out, every socket having been seen
};

// Reads the descriptors of `pids` in their order, a batch at a time, on as many threads as the
// list is worth (the reads are system calls that wait on nothing, so the threads run side by side),
// and hands out no more batches once every socket in `ports` has been seen when `mayStop`. Every
// batch handed out is read whole, so the walked processes are always a prefix of `pids`.
Walk walkDescriptors(const std::vector<qint32> &pids, const QHash<quint64, const ListenerSocket *> &ports, bool mayStop)
{
    constexpr size_t kBatch = 32;
    constexpr size_t kMostThreads = 4;
    const size_t threads = std::clamp<size_t>(
        std::min<size_t>(pids.size() / (2 * kBatch), std::thread::hardware_concurrency()), 1, kMostThreads);
    std::atomic<size_t> next { 0 };
    std::atomic<bool> allSeen { false };
    std::mutex lock;
    // Without privileges only our own processes' descriptors can be read, so the walk waits only for our own
    // user's sockets (another user's socket would keep it going to the end for nothing); one of those that
    // a process of ours holds is still found by the walk when it gets there.
    const uid_t self = ::geteuid();
    QSet<quint64> unseen;
    for (auto it = ports.cbegin(); it != ports.cend(); ++it) {
        if (self == 0 || it.value()->uid == self)
            unseen.insert(it.key());
    }
    Walk walk;
    const auto work = [&] {
        QList<Held> mine;
        while (!allSeen.load(std::memory_order_relaxed)) {
            const size_t from = next.fetch_add(kBatch);
            if (from >= pids.size())
                break;
            const qsizetype before = mine.size();
            for (size_t i = from; i < std::min(from + kBatch, pids.size()); ++i)
                collectHeld(pids[i], ports, mine);
            if (mine.size() == before)
                continue;
            const std::lock_guard guard(lock);
            for (qsizetype i = before; i < mine.size(); ++i)
                unseen.remove(mine.at(i).socket->inode);
            if (mayStop && unseen.isEmpty())
                allSeen = true;
        }
        const std::lock_guard guard(lock);
        walk.held.append(mine);
    };
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < threads; ++i)
        helpers.emplace_back(work);
    work();
    for (std::thread &helper : helpers)
        helper.join();
    const size_t walked = std::min(next.load(), pids.size());
    walk.walked = QSet<qint32>(pids.cbegin(), pids.cbegin() + qsizetype(walked));
    walk.stoppedEarly = walked < pids.size();
    return walk;
}

} // namespace

namespace ProcDiscovery {

QList<qint32> childrenOf(qint32 pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/children", int(pid), int(pid));
    const std::optional<QByteArray> text = readProcFile(path);
    QList<qint32> children;
    if (!text)
        return children;
    for (const QByteArray &field : text->split(' ')) {
        if (const std::optional<qint32> child = pidOf(field.trimmed().constData()))
            children.append(*child);
    }
    return children;
}

bool holdsAny(qint32 pid, const ListenerSockets &sockets)
{
    QHash<quint64, const ListenerSocket *> ports;
    for (const ListenerSocket &socket : sockets)
        ports.insert(socket.inode, &socket);
    QList<Held> held;
    collectHeld(pid, ports, held);
    return !held.isEmpty();
}

TarnwickResult<QList<OwnedSocket>> socketOwners(const ListenerSockets &sockets)
{
    QHash<quint64, const ListenerSocket *> ports;
    for (const ListenerSocket &socket : sockets)
        ports.insert(socket.inode, &socket);
    if (ports.isEmpty())
        return QList<OwnedSocket>();

    std::vector<qint32> pids;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return TarnwickError::scanFailed(QStringLiteral("Could not read /proc: %1").arg(qt_error_string(errno)));
    while (const dirent *process = ::readdir(proc)) {
        if (const std::optional<qint32> pid = pidOf(process->d_name))
            pids.push_back(*pid);
    }
    ::closedir(proc);
    // Most processes hold no listening socket; the walk ends once every socket has been seen, and the
    // holders' relatives that can share a socket are looked at then.
    const bool relativesKnown = childrenListed();
    Walk walk = walkDescriptors(pids, ports, relativesKnown);
    QList<Held> held = std::move(walk.held);
    if (walk.stoppedEarly)
        collectFromRelatives(ports, held, walk.walked);

    std::sort(held.begin(), held.end(),
        [](const Held &a, const Held &b) { return a.pid != b.pid ? a.pid < b.pid : a.fd < b.fd; });
    QList<OwnedSocket> owned;
    owned.reserve(held.size());
    qint32 namedPid = 0;
    std::optional<QString> name;
    for (const Held &h : held) {
        if (h.pid != namedPid) {
            namedPid = h.pid;
            name = shortName(h.pid);
        }
        // A process that has gone since its descriptors were read is no longer a listener.
        if (name)
            owned.append({ h.pid, *name, h.socket->port, PortAddress::fromNumeric(h.socket->address) });
    }
    return owned;
}

ProcessTable processTable(const QSet<qint32> &pids)
{
    ProcessTable table;
    for (const qint32 pid : pids) {
        const std::optional<quint64> residentKiB = residentKiBOf(pid);
        const std::optional<QByteArray> cmdline = readProcFile(procPath(pid, "cmdline").constData());
        const std::optional<QByteArray> comm = readComm(pid);
        if (!residentKiB || !cmdline || !comm)
            continue;
        // The same line ps would print, through the same parser, so memory rounds alike.
        const QString line = QString::number(pid) + QLatin1Char(' ') + QString::number(*residentKiB) + QLatin1Char(' ')
            + psCommand(*cmdline, *comm);
        if (std::optional<ProcessLine> parsed = PortLogic::parsePSLine(line))
            table.insert(pid, ProcessInfo { parsed->memoryMB, std::move(parsed->command) });
    }
    return table;
}

std::optional<double> residentMemoryMB(qint32 pid)
{
    const std::optional<quint64> kib = residentKiBOf(pid);
    if (!kib)
        return std::nullopt;
    return PortLogic::memoryMBFromKiB(double(*kib));
}

std::optional<quint64> startTime(qint32 pid)
{
    // Field 22 of stat, the 20th after the name.
    const std::optional<QList<QByteArray>> fields = statFields(pid);
    if (!fields || fields->size() < 20)
        return std::nullopt;
    bool ok = false;
    const quint64 ticks = fields->at(19).toULongLong(&ok);
    return ok ? std::optional<quint64>(ticks) : std::nullopt;
}

std::optional<QString> shortName(qint32 pid)
{
    const std::optional<QByteArray> comm = readComm(pid);
    if (!comm)
        return std::nullopt;
    return lsofName(*comm);
}

QString lsofName(const QByteArray &comm)
{
    QByteArray out;
    const char *at = comm.constData();
    size_t left = size_t(comm.size());
    while (left > 0) {
        const auto byte = static_cast<unsigned char>(*at);
        size_t length = 1;
        if (byte == '\\') {
            out.append("\\\\");
        } else if (byte < 0x20) {
            switch (byte) {
            case '\b':
                out.append("\\b");
                break;
            case '\f':
                out.append("\\f");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            default:
                out.append('^').append(char(byte + 0x40));
            }
        } else if (const size_t printable = printableLength(at, left)) {
            out.append(at, qsizetype(printable));
            length = printable;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out.append(escaped);
        }
        at += length;
        left -= length;
    }
    return QString::fromUtf8(out);
}

QString psCommand(const QByteArray &cmdline, const QByteArray &comm)
{
    if (cmdline.isEmpty())
        return QString::fromUtf8(psEscape('[' + comm + ']'));
    QByteArray text = cmdline;
    for (char &c : text) {
        if (c == '\0' || c == '\n')
            c = ' ';
    }
    return QString::fromUtf8(psEscape(text));
}

} // namespace ProcDiscovery
