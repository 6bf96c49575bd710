#pragma once

// A network namespace of the test's own, so that the listening sockets it sees are the ones it opens
// and nothing else on the machine comes or goes between two looks.

#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

// Moves the calling thread into a new network namespace with its loopback up (a new namespace starts
// with it down, and ::1 exists only once it is up); threads and processes it starts later follow it.
// Call it from the main thread before any worker thread starts. Needs root (or CAP_SYS_ADMIN);
// false where it is refused.
inline bool enterPrivateNetwork()
{
    if (::unshare(CLONE_NEWNET) != 0)
        return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = short(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

} // namespace TestSupport
