// The engine client against sockets that misbehave as a real engine can: one that accepts and never
// answers, one that stalls in the middle of a reply, one that is not there, one this thread may not
// open; and the engines' list formats as the engines print them.
#include "ContainerEngineClient.h"
#include "ContainerEngineSocket.h"
#include "ContainerListParser.h"
#include "ContainerMatch.h"
#include "ForwarderPorts.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Passed to every listing in these tests. The two rows that expect "timed out" wait it out in
// full, so it sets most of their running time, yet a stub that does reply has to get its whole
// answer through within it.
constexpr std::chrono::milliseconds kShortLimit { 300 };

// A listening unix socket at `path`. Connections complete in the kernel's backlog whether or not anyone
// accepts them, so with `reply` empty it is an engine that takes the request and never answers; with a
// reply, one thread accepts, writes it and then holds the connection open without another byte.
class StubServer {
public:
    // The thread captures this, so it is started last, when the socket is listening and m_reply
    // holds its final value. A failed bind or listen is only recorded in m_ok, and no thread
    // starts then.
    StubServer(const QString &path, QByteArray reply)
        : m_reply(std::move(reply))
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zero-filled, so the path copied in without its terminator still ends in a null byte.
        // That holds for paths shorter than sun_path, which the temporary directories here have to
        // keep to.
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = path.toLocal8Bit();
        std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
        // bind() creates the socket file and listen() lets connections queue. The backlog leaves
        // room for the connections of both API rounds in the silent case, where nobody ever
        // accepts one.
        m_ok = ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(m_fd, 8) == 0;
        if (m_ok && !m_reply.isEmpty())
            m_thread = std::thread([this] {
                const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    return;
                // The request is taken off the socket but not looked at, so the same reply goes
                // out whichever API or path the client asks for.
                char request[4096];
                (void)::read(client, request, sizeof request);
                (void)::write(client, m_reply.constData(), size_t(m_reply.size()));
                // Holding the connection open keeps the client from seeing an end of file. A
                // cut-off reply therefore ends by the time limit, not by a closed connection, and
                // a complete one has to be recognised by its Content-Length.
                while (!m_done)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ::close(client);
            });
    }
    // The order matters. m_done ends the holding loop, shutdown() wakes a thread still blocked in
    // accept4(), and the descriptor is closed only after the join, so the thread cannot use a
    // number that has been given to another file. The socket file is not removed, which the
    // refused-connection case below depends on.
    ~StubServer()
    {
        m_done = true;
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }
    bool ok() const { return m_ok; }

private:
    QByteArray m_reply;
    int m_fd = -1;
    bool m_ok = false;
    // Atomic because the destructor sets it on one thread while the stub's thread polls it.
    std::atomic<bool> m_done { false };
    // Stays unjoinable when the reply is empty or listening failed, hence the joinable() check in
    // the destructor.
    std::thread m_thread;
};

// Runs `work` on a thread without the capabilities that let root open any file, so the kernel applies
// the socket's permission bits to it as to any user (capabilities belong to a thread, not the process).
template <typename Work> void withoutFileOverride(Work work)
{
    // The reduced capabilities end with this thread, so nothing has to be restored. The join below
    // also keeps whatever work captures by reference alive until it has finished.
    std::thread thread([&] {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        // Version 3 of the capability interface spreads the bits over two 32-bit words. The two
        // bits cleared below, 1 and 2, both fall in word 0, as masks 0x2 and 0x4.
        __user_cap_data_struct data[2] {};
        if (::syscall(SYS_capget, &header, data) == 0) {
            for (int bit : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH })
                data[bit / 32].effective &= ~(1u << (bit % 32));
            ::syscall(SYS_capset, &header, data);
        }
        // Runs even if the capability calls failed, then with the rights the thread already had.
        // For an ordinary user the bits are normally clear anyway and nothing changes.
        work();
    });
    thread.join();
}

// The listing's failure; a listing that succeeds gives an error of no kind it could fail with.
TarnwickError listingFailure(const ContainerEngineSocket &socket)
{
    const TarnwickResult<QList<ContainerInfo>> answer = ContainerEngineClient(socket).listContainers(kShortLimit);
    return answer ? TarnwickError::scanFailed(QStringLiteral("the listing succeeded")) : answer.error();
}

} // namespace

class ContainerClientTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unansweredRequestsFailWithTheirReason_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("reason");
        QTest::newRow("accepts and never answers") << QByteArray() << QStringLiteral("timed out");
        // Announces 4000 bytes but sends 7, so the body never completes.
        QTest::newRow("stalls mid-reply")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n[{\"Id\":") << QStringLiteral("timed out");
        // The length matches "hello", so the reply arrives whole and the failure comes from
        // reading it, not from the time limit.
        QTest::newRow("answers no JSON") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")
                                         << QStringLiteral("the engine's container list could not be read");
        // The body is exactly the 26 bytes announced. The expected reason joins the status code
        // with the message taken from the JSON body.
        QTest::newRow("refuses") << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 26\r\n\r\n"
                                               "{\"message\":\"engine broke\"}")
                                 << QStringLiteral("the engine answered 500 (engine broke)");
    }
    void unansweredRequestsFailWithTheirReason()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("engine.sock"));
        StubServer server(path, reply);
        QVERIFY(server.ok());
        // Only the empty reply reaches the Podman round, since an unaccepted connection can be
        // repeated. That row thus waits for the limit once per API.
        for (const auto api : { ContainerEngineSocket::Api::docker, ContainerEngineSocket::Api::podman }) {
            const TarnwickError failure = listingFailure({ api, path, false });
            QCOMPARE(failure.kind(), TarnwickError::Kind::engineUnreachable);
            QCOMPARE(failure.engineDetail().socket, path);
            QCOMPARE(failure.engineDetail().reason, reason);
            if (!reply.isEmpty())
                break; // the stub answers one connection
        }
    }

    void unreachableSocketsGiveTheSystemsReason()
    {
        QTemporaryDir dir;
        const QString absent = dir.filePath(QStringLiteral("absent.sock"));
        TarnwickError failure = listingFailure({ ContainerEngineSocket::Api::docker, absent, false });
        QCOMPARE(failure.errorDescription(), absent + QStringLiteral(": No such file or directory"));
        QCOMPARE(failure.engineDetail().systemError, ENOENT);

        const QString closed = dir.filePath(QStringLiteral("closed.sock"));
        {
            // The stub lives only for this block. Its destructor closes the socket but leaves the
            // file, so the path exists with no listener behind it and connecting gives "Connection
            // refused" instead of "No such file or directory".
            StubServer server(closed, {});
            QVERIFY(server.ok());
        }
        failure = listingFailure({ ContainerEngineSocket::Api::docker, closed, false });
        QCOMPARE(failure.engineDetail().reason, QStringLiteral("Connection refused"));

        const QString locked = dir.filePath(QStringLiteral("locked.sock"));
        StubServer server(locked, {});
        QVERIFY(server.ok());
        // Connecting to a unix socket needs write permission on its file, and read-only for the
        // owner withholds it. The stub is still listening, so the refusal can only come from the
        // mode.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner));
        withoutFileOverride([&] { failure = listingFailure({ ContainerEngineSocket::Api::podman, locked, true }); });
        QCOMPARE(failure.errorDescription(), locked + QStringLiteral(": Permission denied"));
        QCOMPARE(failure.engineDetail().systemError, EACCES);
    }

    // The lists as Docker 20.10 and Podman 4.3 print them (trimmed to the fields read).
    void listsGiveEveryPublishedPort()
    {
        const QByteArray docker = R"([{"Id":"2f4f","Names":["/web"],"Image":"local/bb:1","Ports":[
            {"IP":"0.0.0.0","PrivatePort":8000,"PublicPort":18080,"Type":"tcp"},
            {"IP":"::","PrivatePort":8000,"PublicPort":18080,"Type":"tcp"},
            {"IP":"127.0.0.1","PrivatePort":9000,"PublicPort":18090,"Type":"tcp"},
            {"PrivatePort":53,"Type":"udp"},{"IP":"0.0.0.0","PrivatePort":53,"PublicPort":1053,"Type":"udp"},
            {"PrivatePort":7000,"Type":"tcp"}]},{"Names":["/no-id"]}])";
        const auto dockerList = ContainerListParser::parseDocker(docker, QStringLiteral("/d.sock"));
        QVERIFY(dockerList);
        QCOMPARE(dockerList->size(), 1);
        QCOMPARE(dockerList->first().name, QStringLiteral("web"));
        QCOMPARE(dockerList->first().engine, QStringLiteral("docker"));
        QCOMPARE(dockerList->first().socket, QStringLiteral("/d.sock"));
        QCOMPARE(dockerList->first().ports,
            QList<ContainerPublishedPort>({ { "*", 18080, 8000 }, { "127.0.0.1", 18090, 9000 } }));

        // A range expands into one entry per port, both numbers rising together: 18090 to 9000
        // with range 3 ends at 18092 to 9002. The range of 5 from 65534 stops at 65535 and gives
        // two entries. An empty host address stays empty here.
        const QByteArray podman = R"([{"Id":"0eaf","Names":["pweb"],"Image":"localhost/local/bb:1","Ports":[
            {"host_ip":"","container_port":8000,"host_port":18080,"range":1,"protocol":"tcp"},
            {"host_ip":"127.0.0.1","container_port":9000,"host_port":18090,"range":3,"protocol":"tcp"},
            {"host_ip":"","container_port":1,"host_port":65534,"range":5,"protocol":"tcp"},
            {"host_ip":"","container_port":53,"host_port":1053,"range":1,"protocol":"udp"}]}])";
        const auto podmanList = ContainerListParser::parsePodman(podman, QStringLiteral("/p.sock"));
        QVERIFY(podmanList);
        QCOMPARE(podmanList->first().ports,
            QList<ContainerPublishedPort>({ { "", 18080, 8000 }, { "127.0.0.1", 18090, 9000 },
                { "127.0.0.1", 18091, 9001 }, { "127.0.0.1", 18092, 9002 }, { "", 65534, 1 }, { "", 65535, 2 } }));
        // An error object in place of the array is a failure, not an empty list.
        QVERIFY(!ContainerListParser::parsePodman("{\"message\":\"x\"}", QString()));
    }

    void socketsComeInOrderAndEachOnce()
    {
        QTemporaryDir dir;
        const QString runtime = dir.path();
        using Api = ContainerEngineSocket::Api;
        // The address given comes first, with its scheme removed and its ".." resolved, ahead of
        // the fixed Docker and then Podman paths.
        QCOMPARE(ContainerEngineSocket::candidates(QStringLiteral("unix:///tmp/x/../d.sock"), runtime),
            QList<ContainerEngineSocket>(
                { { Api::docker, "/tmp/d.sock", true }, { Api::docker, "/var/run/docker.sock", false },
                    { Api::docker, runtime + "/docker.sock", true }, { Api::podman, "/run/podman/podman.sock", false },
                    { Api::podman, runtime + "/podman/podman.sock", true } }));
        // Not a local socket, and no runtime folder: neither is asked.
        QCOMPARE(ContainerEngineSocket::candidates(QStringLiteral("tcp://10.0.0.1:2375"), QString()).size(), 2);
        // A docker.sock that is Podman's socket by another name is asked once, in Podman's API.
        QVERIFY(QDir().mkpath(runtime + "/podman"));
        // Never answers; it is there so that a real socket file exists for the link to point to.
        StubServer podman(runtime + "/podman/podman.sock", {});
        QVERIFY(QFile::link(runtime + "/podman/podman.sock", runtime + "/docker.sock"));
        const QList<ContainerEngineSocket> sockets = ContainerEngineSocket::candidates(QString(), runtime);
        // Without a given address there are four paths, and the link and its target count as one.
        // The earlier place and the link's own name are kept, while the API changes to Podman's.
        QCOMPARE(sockets.size(), 3);
        QCOMPARE(sockets.at(1), ContainerEngineSocket({ Api::podman, runtime + "/docker.sock", true }));
    }

    void dockerProxyNamesItsHostPort_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<qint64>("port"); // 0: none
        QTest::newRow("as dockerd starts it") << QStringList { "-proto", "tcp", "-host-ip", "0.0.0.0", "-host-port",
            "18080", "-container-ip", "172.17.0.2", "-container-port", "8000" }
                                              << qint64(18080);
        QTest::newRow("IPv6, two dashes")
            << QStringList { "--proto", "tcp", "--host-ip", "::", "--host-port", "443" } << qint64(443);
        QTest::newRow("udp") << QStringList { "-proto", "udp", "-host-port", "5353" } << qint64(0);
        QTest::newRow("no host port") << QStringList { "-proto", "tcp", "-container-port", "8000" } << qint64(0);
        // The flag is the last argument, so there is nothing after it to read as a port.
        QTest::newRow("flag without value") << QStringList { "-proto", "tcp", "-host-port" } << qint64(0);
        QTest::newRow("out of range") << QStringList { "-host-port", "70000" } << qint64(0);
        QTest::newRow("not a number") << QStringList { "-host-port", "80x" } << qint64(0);
    }
    void dockerProxyNamesItsHostPort()
    {
        QFETCH(QStringList, arguments);
        QFETCH(qint64, port);
        // Zero can stand for "none" because no row expects it as a real port.
        QCOMPARE(ForwarderPorts::dockerProxyHostPort(arguments).value_or(0), port);
    }

    void refusalNamesTheForwardersEngine()
    {
        using Api = ContainerEngineSocket::Api;
        // Each entry matches the failure at the same index in the list below.
        const QList<ContainerEngineSocket> asked { { Api::docker, "/var/run/docker.sock", false },
            { Api::podman, "/run/podman/podman.sock", false },
            { Api::podman, "/run/user/7/podman/podman.sock", true } };
        const QList<TarnwickError> failures { TarnwickError::engineUnreachable(
                                                  "/var/run/docker.sock", "Permission denied", EACCES),
            TarnwickError::engineUnreachable("/run/podman/podman.sock", "No such file or directory", ENOENT),
            TarnwickError::engineUnreachable("/run/user/7/podman/podman.sock", "No such file or directory", ENOENT) };
        // Two Podman sockets failed alike, so the choice rests on the forwarder's name and the
        // flag after it: rootlessport with false picks the socket under /run/user, conmon with
        // true the one under /run/podman.
        TarnwickError reason = ContainerMatch::unreachableReason(failures, asked, "rootlessport", false, 18080);
        QCOMPARE(reason.engineDetail().socket, QStringLiteral("/run/user/7/podman/podman.sock"));
        // Of the three reasons only this one gets a hint. A Docker permission error gets none, nor
        // does the missing /run/podman socket, although its error is ENOENT too.
        QCOMPARE(ContainerMatch::enableHint(reason, asked),
            QStringLiteral("To enable it: systemctl --user enable --now podman.socket"));
        reason = ContainerMatch::unreachableReason(failures, asked, "docker-proxy", true, 18080);
        QCOMPARE(reason.errorDescription(), QStringLiteral("/var/run/docker.sock: Permission denied"));
        QVERIFY(ContainerMatch::enableHint(reason, asked).isEmpty());
        reason = ContainerMatch::unreachableReason(failures, asked, "conmon", true, 18080);
        QCOMPARE(reason.engineDetail().socket, QStringLiteral("/run/podman/podman.sock"));
        QVERIFY(ContainerMatch::enableHint(reason, asked).isEmpty());
    }
};

QTEST_GUILESS_MAIN(ContainerClientTest)
#include "tst_containerclient.moc"
