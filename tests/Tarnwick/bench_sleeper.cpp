// tarnwick-bench-sleeper FILES [PORT]: one process of the idle-poll benchmark's desktop load. Holds
// FILES descriptors open on /dev/null and, with PORT, a TCP socket listening on 127.0.0.1:PORT (0: the
// kernel picks), prints "ready" and sleeps until it is killed. Linked against the C library alone, so
// each one adds only its descriptors and a handful of mappings to what lsof reads.
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    // Goes with the benchmark, however it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    const int files = argc > 1 ? std::atoi(argv[1]) : 0;
    for (int i = 0; i < files; ++i) {
        if (::open("/dev/null", O_RDONLY) < 0)
            return 2;
    }
    if (argc > 2) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[2])));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
            return 3;
    }
    std::puts("ready");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
