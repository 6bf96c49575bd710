// tarnwick-test-no-netlink PROGRAM [ARGS...]: runs PROGRAM with socket(AF_NETLINK) refused (EPERM), for it and
// everything it starts, as a sandbox or a hardened kernel refuses it; a scan then cannot read the kernel's socket
// list and turns to lsof and ps. Exits with 97 when the refusal cannot be set up, 127 when PROGRAM cannot run.
#include "TestNetlinkRefusal.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("usage: tarnwick-test-no-netlink PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    if (!TestSupport::refuseNetlink()) {
        std::perror("tarnwick-test-no-netlink: seccomp");
        return 97;
    }
    ::execv(argv[1], argv + 1);
    std::perror("tarnwick-test-no-netlink: exec");
    return 127;
}
