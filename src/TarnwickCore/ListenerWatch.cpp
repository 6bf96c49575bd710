#include "ListenerWatch.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kReplyTimeoutSeconds = 1;

// Owns one netlink descriptor for the length of a read.
class NetlinkSocket {
public:
    NetlinkSocket()
        : m_fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG))
    {
    }
    NetlinkSocket(const NetlinkSocket &) = delete;
    NetlinkSocket &operator=(const NetlinkSocket &) = delete;
    ~NetlinkSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

QString addressText(int family, const __be32 *words)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (!::inet_ntop(family, words, text, sizeof text))
        return QString();
    return QString::fromLatin1(text);
}

// One dump request for `family` and the replies to it, appended to `out`. False when the kernel
// refuses the request or its replies cannot be read to the end.
bool dumpFamily(int fd, quint8 family, quint32 sequence, std::vector<nlmsghdr> &storage, ListenerSockets &out)
{
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message {};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = sequence;
    message.request.sdiag_family = family;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = 1U << TCP_LISTEN;

    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) < 0)
        return false;

    char *buffer = reinterpret_cast<char *>(storage.data());
    for (;;) {
        iovec part { buffer, storage.size() * sizeof(nlmsghdr) };
        msghdr reply {};
        reply.msg_iov = &part;
        reply.msg_iovlen = 1;
        const ssize_t received = ::recvmsg(fd, &reply, 0);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (received == 0 || (reply.msg_flags & MSG_TRUNC))
            return false;
        int left = int(received);
        for (auto *header = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(header, left);
             header = NLMSG_NEXT(header, left)) {
            if (header->nlmsg_seq != sequence)
                continue;
            if (header->nlmsg_type == NLMSG_DONE)
                return true;
            if (header->nlmsg_type == NLMSG_ERROR)
                return false;
            if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                continue;
            const auto *socket = static_cast<const inet_diag_msg *>(NLMSG_DATA(header));
            if (socket->idiag_state != TCP_LISTEN)
                continue;
            ListenerSocket entry;
            entry.family = socket->idiag_family;
            entry.address = addressText(socket->idiag_family, socket->id.idiag_src);
            entry.port = ntohs(socket->id.idiag_sport);
            entry.inode = socket->idiag_inode;
            entry.uid = socket->idiag_uid;
            out.append(entry);
        }
    }
}

bool lessThan(const ListenerSocket &a, const ListenerSocket &b)
{
    return std::tie(a.family, a.address, a.port, a.inode, a.uid)
        < std::tie(b.family, b.address, b.port, b.inode, b.uid);
}

// FNV-1a: the same in every process and every run, unlike qHash's per-process seed.
class Fnv64 {
public:
    void add(const void *data, size_t size)
    {
        const auto *bytes = static_cast<const unsigned char *>(data);
        for (size_t i = 0; i < size; ++i) {
            m_value ^= bytes[i];
            m_value *= 0x100000001b3ULL;
        }
    }
    template <typename T> void add(T value) { add(&value, sizeof value); }
    quint64 value() const { return m_value; }

private:
    quint64 m_value = 0xcbf29ce484222325ULL;
};

} // namespace

namespace ListenerWatch {

TarnwickResult<ListenerSockets> listeners()
{
    const TarnwickError unreadable
        = TarnwickError::scanFailed(QStringLiteral("the kernel's socket list could not be read"));
    const NetlinkSocket netlink;
    if (netlink.fd() < 0)
        return unreadable;
    // A kernel that never answers must not hold a poll for longer than this.
    const timeval timeout { kReplyTimeoutSeconds, 0 };
    ::setsockopt(netlink.fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    // The kernel sizes each reply datagram of a dump to at most 32 KiB; twice that leaves room, and a
    // datagram cut short would lose sockets, so it fails the read instead. Both families share it.
    std::vector<nlmsghdr> storage(65536 / sizeof(nlmsghdr));
    ListenerSockets sockets;
    if (!dumpFamily(netlink.fd(), AF_INET, 1, storage, sockets)
        || !dumpFamily(netlink.fd(), AF_INET6, 2, storage, sockets))
        return unreadable;
    std::sort(sockets.begin(), sockets.end(), lessThan);
    return sockets;
}

quint64 fingerprint(const ListenerSockets &sockets)
{
    // listeners() already returns the set in order, so a poll hashes it in place without a copy.
    ListenerSockets ordered;
    const bool inOrder = std::is_sorted(sockets.cbegin(), sockets.cend(), lessThan);
    if (!inOrder) {
        ordered = sockets;
        std::sort(ordered.begin(), ordered.end(), lessThan);
    }
    Fnv64 hash;
    hash.add(quint64(sockets.size()));
    for (const ListenerSocket &socket : inOrder ? sockets : ordered) {
        hash.add(qint32(socket.family));
        hash.add(quint32(socket.address.size()));
        hash.add(socket.address.constData(), size_t(socket.address.size()) * sizeof(QChar));
        hash.add(socket.port);
        hash.add(socket.inode);
        hash.add(socket.uid);
    }
    return hash.value();
}

} // namespace ListenerWatch
