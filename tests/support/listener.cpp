// A tiny TCP listener for tests: binds the requested addresses on one port, prints the
// port on standard output once every socket listens, then waits until it is signalled.
//
//   tarnwick-test-listener [--port N] [--v4] [--v6] [--any] [--reuseport] [--ignore-term]
//                          [--linger-on-term SECONDS] [--name NAME]
//                          [--as-user NAME] [--exec-on-usr1 PATH] [--fork-on-usr2] [extra args...]
//
// --port 0 (the default) lets the kernel choose; with both --v4 and --v6 the IPv6 socket
// takes the port the IPv4 one got. Without --v4/--v6 it listens on 127.0.0.1 only.
// --any binds the wildcard address (0.0.0.0, ::) instead of loopback, as a server open to the LAN.
// --ignore-term makes SIGTERM do nothing, so only SIGKILL ends the process.
// --linger-on-term N: SIGTERM ends the process N seconds later, as a server that shuts down slowly.
// --name sets the short name the kernel keeps for the process (its comm, at most 15 bytes), as a
// program that renames itself does; the command line stays as it was.
// --as-user (root only) becomes that user before it makes its sockets, so the kernel records the
// sockets as that user's: a server of another account.
// --exec-on-usr1 PATH: on SIGUSR1 the process execs PATH (a link to this program under another name,
// say), keeping its listening sockets open across the exec, as a launcher that binds and then execs its
// server does; the kernel names the process after PATH from the exec on.
// --fork-on-usr2: on each SIGUSR2 it forks a child that inherits the sockets and waits, as a
// pre-fork server starts a worker; the children end with the listener.
// Unknown arguments are ignored, so tests can give it a recognisable command line.
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_execWanted = 0;
volatile sig_atomic_t g_forksWanted = 0;

void onUsr1(int)
{
    g_execWanted = 1;
}

void onUsr2(int)
{
    const sig_atomic_t wanted = g_forksWanted;
    g_forksWanted = wanted + 1;
}

int listenOn(int family, int port, bool reusePort, bool any)
{
    const int fd = ::socket(family, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (reusePort)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    int rc;
    if (family == AF_INET) {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(any ? INADDR_ANY : INADDR_LOOPBACK);
        rc = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    } else {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        sockaddr_in6 a {};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(static_cast<uint16_t>(port));
        a.sin6_addr = any ? in6addr_any : in6addr_loopback;
        rc = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    if (rc != 0 || ::listen(fd, 16) != 0) {
        std::fprintf(stderr, "listener: %s\n", std::strerror(errno));
        std::exit(2);
    }
    return fd;
}

int boundPort(int fd)
{
    sockaddr_storage s {};
    socklen_t len = sizeof s;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&s), &len);
    if (s.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in *>(&s)->sin_port);
    return ntohs(reinterpret_cast<sockaddr_in6 *>(&s)->sin6_port);
}

void becomeUser(const char *name)
{
    const passwd *user = ::getpwnam(name);
    if (!user || ::setgroups(0, nullptr) != 0 || ::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0) {
        std::fprintf(stderr, "listener: cannot become %s: %s\n", name, std::strerror(errno));
        std::exit(3);
    }
}

// --linger-on-term N: a server that takes N seconds over a polite stop (SIGALRM's default action ends it).
int lingerSeconds = 0;
void onTermLinger(int)
{
    ::alarm(unsigned(lingerSeconds));
}

} // namespace

int main(int argc, char **argv)
{
    int port = 0;
    bool v4 = false, v6 = false, any = false, reusePort = false, ignoreTerm = false, held = false;
    const char *asUser = nullptr;
    const char *execName = nullptr;
    bool forkOnUsr2 = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--port") && i + 1 < argc)
            port = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--v4"))
            v4 = true;
        else if (!std::strcmp(argv[i], "--v6"))
            v6 = true;
        else if (!std::strcmp(argv[i], "--any"))
            any = true;
        else if (!std::strcmp(argv[i], "--as-user") && i + 1 < argc)
            asUser = argv[++i];
        else if (!std::strcmp(argv[i], "--reuseport"))
            reusePort = true;
        else if (!std::strcmp(argv[i], "--linger-on-term") && i + 1 < argc)
            lingerSeconds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--ignore-term"))
            ignoreTerm = true;
        else if (!std::strcmp(argv[i], "--name") && i + 1 < argc)
            ::prctl(PR_SET_NAME, argv[++i], 0, 0, 0);
        else if (!std::strcmp(argv[i], "--exec-on-usr1") && i + 1 < argc)
            execName = argv[++i];
        else if (!std::strcmp(argv[i], "--fork-on-usr2"))
            forkOnUsr2 = true;
        else if (!std::strcmp(argv[i], "--held"))
            held = true;
    }
    if (!v4 && !v6)
        v4 = true;
    if (ignoreTerm)
        std::signal(SIGTERM, SIG_IGN);
    if (lingerSeconds > 0)
        std::signal(SIGTERM, onTermLinger);
    if (asUser) {
        becomeUser(asUser);
        // A change of user clears the parent-death signal a test may have set; set it again so the
        // listener still dies with its test.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    }
    // After --exec-on-usr1: the sockets came across the exec; there is nothing to open or print.
    if (held) {
        for (;;)
            ::pause();
    }
    if (execName)
        std::signal(SIGUSR1, onUsr1);
    if (forkOnUsr2)
        std::signal(SIGUSR2, onUsr2);

    int fd4 = -1, fd6 = -1;
    if (v4) {
        fd4 = listenOn(AF_INET, port, reusePort, any);
        port = boundPort(fd4);
    }
    if (v6) {
        fd6 = listenOn(AF_INET6, port, reusePort, any);
        port = boundPort(fd6);
    }
    // The requests wait, blocked, until sigsuspend takes them, so one that comes before the first wait
    // (a test signals as soon as the port is printed) is not lost to pause().
    sigset_t requests, waiting;
    sigemptyset(&requests);
    sigaddset(&requests, SIGUSR1);
    sigaddset(&requests, SIGUSR2);
    ::sigprocmask(SIG_BLOCK, &requests, &waiting);
    std::printf("%d\n", port);
    std::fflush(stdout);
    for (;;) {
        if (!g_execWanted && g_forksWanted == 0)
            ::sigsuspend(&waiting);
        if (g_execWanted) {
            ::sigprocmask(SIG_SETMASK, &waiting, nullptr);
            // Listening sockets are not close-on-exec, so the new image holds them under its new name.
            char *const arguments[] { const_cast<char *>(execName), const_cast<char *>("--held"), nullptr };
            ::execv(execName, arguments);
            std::_Exit(3);
        }
        while (g_forksWanted > 0) {
            g_forksWanted = g_forksWanted - 1;
            if (::fork() == 0) {
                // The worker goes when the listener goes, however it ends.
                ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
                if (::getppid() == 1)
                    std::_Exit(0);
                std::signal(SIGUSR2, SIG_DFL);
                ::sigprocmask(SIG_SETMASK, &waiting, nullptr);
                for (;;)
                    ::pause();
            }
        }
        while (::waitpid(-1, nullptr, WNOHANG) > 0) { }
    }
}
