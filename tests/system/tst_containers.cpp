// The built program beside real container engines: a private rootful dockerd and rootless Podman of a
// test user (tests/support/privdesk/engines.py starts both in private namespaces and runs this program
// there). A published port is its container's row, and Stop goes through the engine: the engine reports
// how the container ended, and strace shows that tarnwick itself signalled nothing.
#include "EnginesFixture.h"
#include "TestListener.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef TARNWICK_PATH
#error "tst_containers.cpp needs TARNWICK_PATH"
#endif

namespace {

// Starts containers with published ports, runs the tarnwick binary as a child process against
// them, and checks its output and exit status against what the engine's own client and lsof
// report. A data row's engine name becomes an Engine, startContainer publishes a host port with
// it, and the tests read tarnwick's JSON through entryOn and the container's end state through
// inspect. The engines' clients, lsof and tarnwick are all launched through run. The tests share
// one configuration folder and a port counter, so a lock has to be undone and a port is not handed
// out twice. An engine that could not start turns its rows into skips that show the reason.
struct Run {
    // Stays -1 unless the process ended by itself, so a killed or crashed command cannot pass for
    // exit status 0 or 1.
    int status = -1;
    QString out;
    QString err;
};

// Blocks until the command ends or limitMs passes. After a timeout the process is killed and
// waited for again, so that it is reaped and what it wrote so far can still be read; the kill
// counts as a crash exit, which gives status -1.
Run run(const QStringList &command, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
    int limitMs = 60000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished();
    }
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError()) };
}

// An unset variable reads as an empty string. The tests rely on that: an empty reason means that
// the engine can be used, and an empty TARNWICK_TEST_AS_USER means that there is no test user.
QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

// The engine of a data row: its client command and, where it could not start here, why.
struct Engine {
    // Also the text expected as the container's engine in tarnwick's JSON, and the prefix of
    // container names in the tests that run for both engines.
    QString name;
    QString cli;
    // Empty when the engine runs; otherwise the message given to QSKIP.
    QString unavailable;
};

Engine engine(const QString &name)
{
    if (name == u"docker")
        return { name, env("TARNWICK_TEST_DOCKER_CLI"), env("TARNWICK_TEST_DOCKER_UNAVAILABLE") };
    // Any name other than docker ends up here, so a third engine needs a branch of its own above.
    return { name, env("TARNWICK_TEST_PODMAN_CLI"), env("TARNWICK_TEST_PODMAN_UNAVAILABLE") };
}

// A web server that ends with status 0 on SIGTERM: the shell is the container's pid 1, which would
// otherwise ignore the signal and leave the engine to kill it after its grace period.
QStringList politeServer(int containerPort)
{
    // httpd without -f goes to the background, so the shell stays pid 1 and loops. The sleep runs
    // in the background too, because a signal interrupts the shell's `wait` at once, while a trap
    // would have to wait for a foreground sleep to end.
    return { QStringLiteral("sh"), QStringLiteral("-c"),
        QStringLiteral("trap 'exit 0' TERM; httpd -p %1 -h /www; while :; do sleep 1 & wait $!; done")
            .arg(containerPort) };
}

// The environment tarnwick runs in here: root's, with the test user's runtime folder (where its Podman
// socket is) and a configuration folder of the test's own.
QProcessEnvironment tarnwickEnvironment(const QString &configDir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Callers that need another runtime folder insert it again over this value.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), env("TARNWICK_TEST_PODMAN_RUNTIME"));
    // Separate tarnwick processes given the same folder share their configuration, as the lock
    // test needs between --lock, --stop and --unlock.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    // An inherited DOCKER_HOST could lead tarnwick to another engine. The hanging socket test sets
    // its own after this call.
    environment.remove(QStringLiteral("DOCKER_HOST"));
    return environment;
}

// Gives the first entry with this port, or an empty object when there is none or the text is not a
// JSON array. A key looked up in that empty object is undefined, which is not the same as null.
QJsonObject entryOn(const QString &json, qint64 port)
{
    for (const QJsonValue &value : QJsonDocument::fromJson(json.toUtf8()).array()) {
        if (value.toObject().value(QStringLiteral("port")).toInteger() == port)
            return value.toObject();
    }
    return {};
}

QString inspect(const Engine &engine, const QString &name, const QString &format)
{
    // The exit status is dropped: callers compare the text with an exact value such as true, false
    // or 137, so a client that fails and prints nothing makes the comparison fail.
    return run({ engine.cli, QStringLiteral("inspect"), QStringLiteral("-f"), format, name }).out.trimmed();
}

} // namespace

class ContainersTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    // The next free host port. It moves on by ten each time, which leaves room for a published
    // range: if the first row gets 18100, its range starts at 18110 and takes 18110 to 18112, and
    // the next container gets 18120. A container left behind by a failed check therefore does not
    // hold a later test's port.
    int m_nextPort = 18100;

    void addEngineRows()
    {
        // QFETCH finds the value by this column name and type, so both must match the tests that
        // use these rows.
        QTest::addColumn<QString>("engineName");
        QTest::newRow("docker") << QStringLiteral("docker");
        QTest::newRow("podman") << QStringLiteral("podman");
    }

    // Starts a container of `engine` publishing the returned host port; its name is `name`.
    qint64 startContainer(const Engine &engine, const QString &name, const QStringList &command, QString *id = nullptr)
    {
        // The container side is fixed at 8000, so `command` has to serve on that port. A return
        // value of 0 means that the container did not start, and callers must check for it before
        // they go on.
        const qint64 port = m_nextPort;
        m_nextPort += 10;
        const Run started
            = run(QStringList { engine.cli, QStringLiteral("run"), QStringLiteral("-d"), QStringLiteral("--name"), name,
                      QStringLiteral("-p"), QStringLiteral("%1:8000").arg(port), env("TARNWICK_TEST_IMAGE") }
                + command);
        if (started.status != 0)
            qWarning("%s run failed: %s", qPrintable(engine.name), qPrintable(started.err));
        // `run -d` prints the new container's full id and a line break; the trimmed text is later
        // compared exactly with the id in tarnwick's JSON.
        if (id)
            *id = started.out.trimmed();
        // The forwarder listens a moment after `run` returns.
        for (int i = 0; i < 100; ++i) {
            // lsof exits with 0 when it finds a listening socket on the port and with 1 when it
            // finds none.
            if (run({ QStringLiteral("lsof"), QStringLiteral("-iTCP:%1").arg(port), QStringLiteral("-sTCP:LISTEN"),
                        QStringLiteral("-t") })
                    .status
                == 0)
                return port;
            // A hundred tries with this pause give the forwarder at least five seconds.
            QThread::msleep(50);
        }
        // A container that started but was not seen listening still returns its port, and the
        // caller's own checks then decide. Just a failed `run` gives 0.
        return started.status == 0 ? port : 0;
    }

private Q_SLOTS:
    // When this check fails, QTest runs none of the tests.
    void initTestCase() { QVERIFY(m_config.isValid()); }

    // QTest calls the function with the _data suffix first and then runs the test once for each
    // row it added.
    void containerRowAndJson_data() { addEngineRows(); }
    void containerRowAndJson()
    {
        QFETCH(QString, engineName);
        // The `::` is needed: the new variable is already in scope in its own initialiser and
        // would hide the function of the same name.
        const Engine engine = ::engine(engineName);
        if (!engine.unavailable.isEmpty())
            QSKIP(qPrintable(engine.unavailable));
        const QString name = engineName + QStringLiteral("-web");
        QString id;
        // With -f httpd stays in the foreground as the container's main process. This test does
        // not stop it politely, so it needs no shell with a trap.
        const qint64 port = startContainer(engine, name,
            { QStringLiteral("httpd"), QStringLiteral("-f"), QStringLiteral("-p"), QStringLiteral("8000"),
                QStringLiteral("-h"), QStringLiteral("/www") },
            &id);
        QVERIFY(port != 0);
        // A published range, bound to one address.
        const qint64 rangeStart = m_nextPort;
        m_nextPort += 10;
        const QString rangeName = engineName + QStringLiteral("-range");
        // The server listens on 9000 alone, but the engine's side holds all three host ports
        // whether or not anything answers behind them, so rows are expected for 9001 and 9002 as
        // well.
        QCOMPARE(run({ engine.cli, QStringLiteral("run"), QStringLiteral("-d"), QStringLiteral("--name"), rangeName,
                         QStringLiteral("-p"),
                         QStringLiteral("127.0.0.1:%1-%2:9000-9002").arg(rangeStart).arg(rangeStart + 2),
                         env("TARNWICK_TEST_IMAGE"), QStringLiteral("httpd"), QStringLiteral("-f"),
                         QStringLiteral("-p"), QStringLiteral("9000"), QStringLiteral("-h"), QStringLiteral("/www") })
                     .status,
            0);
        // A plain listener outside any container, the counterexample for the container field
        // below.
        TestSupport::Listener host;
        QVERIFY(host.start());
        // The range was started without startContainer and its wait for the listener, so its
        // forwarders get a moment here before the ports are listed.
        QThread::msleep(500);

        const Run listed
            = run({ TARNWICK_PATH, QStringLiteral("--list"), QStringLiteral("--all"), QStringLiteral("--json") },
                tarnwickEnvironment(m_config.path()));
        QCOMPARE(listed.status, 0);
        const QJsonObject row = entryOn(listed.out, port);
        // The row carries the container's name where a plain listener would show its process, here
        // the forwarder.
        QCOMPARE(row.value("process").toString(), name);
        const QJsonObject container = row.value("container").toObject();
        QCOMPARE(container.value("engine").toString(), engineName);
        QCOMPARE(container.value("name").toString(), name);
        // An engine may report the image with a registry in front, such as localhost/, so just the
        // end has to match.
        QVERIFY2(container.value("image").toString().endsWith(env("TARNWICK_TEST_IMAGE")),
            qPrintable(container.value("image").toString()));
        QCOMPARE(container.value("id").toString(), id);
        // docker-proxy's IPv4 and IPv6 listeners are one row.
        int rowsOnPort = 0;
        // entryOn stops at the first match and would not notice a second row, hence the count.
        for (const QJsonValue &value : QJsonDocument::fromJson(listed.out.toUtf8()).array())
            rowsOnPort += value.toObject().value("port").toInteger() == port ? 1 : 0;
        QCOMPARE(rowsOnPort, 1);
        for (qint64 p = rangeStart; p <= rangeStart + 2; ++p) {
            const QJsonObject ranged = entryOn(listed.out, p);
            QCOMPARE(ranged.value("container").toObject().value("name").toString(), rangeName);
            QCOMPARE(ranged.value("addresses").toArray(), QJsonArray({ "127.0.0.1" }));
        }
        // isNull is true for an explicit JSON null and false for a missing key, so the field has
        // to be present even for a listener without a container.
        QVERIFY(entryOn(listed.out, host.port()).value("container").isNull());
        QVERIFY(!entryOn(listed.out, host.port()).isEmpty());

        const Run table = run(
            { TARNWICK_PATH, QStringLiteral("--list"), QStringLiteral("--all") }, tarnwickEnvironment(m_config.path()));
        // Section 0 to 0 is the first line, the table's header.
        QVERIFY2(table.out.section(u'\n', 0, 0).contains(QStringLiteral("IMAGE")), qPrintable(table.out));
        QVERIFY(table.out.contains(name));
        run({ engine.cli, QStringLiteral("rm"), QStringLiteral("-f"), name, rangeName });
    }

    void stopGoesThroughTheEngine_data()
    {
        QTest::addColumn<QString>("engineName");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("exitCode");
        for (const char *name : { "docker", "podman" }) {
            // The polite server's trap exits with 0 on SIGTERM, so this code shows that the engine
            // asked first.
            QTest::addRow("%s stop", name) << QString::fromLatin1(name) << false << QStringLiteral("0");
            // 137 is 128 + 9, the status of a process ended by SIGKILL, which no trap can catch.
            QTest::addRow("%s force kill", name) << QString::fromLatin1(name) << true << QStringLiteral("137");
        }
    }
    void stopGoesThroughTheEngine()
    {
        QFETCH(QString, engineName);
        QFETCH(bool, force);
        QFETCH(QString, exitCode);
        const Engine engine = ::engine(engineName);
        if (!engine.unavailable.isEmpty())
            QSKIP(qPrintable(engine.unavailable));
        const QString name = engineName + (force ? QStringLiteral("-killed") : QStringLiteral("-stopped"));
        const qint64 port = startContainer(engine, name, politeServer(8000));
        QVERIFY(port != 0);

        QTemporaryDir traces;
        const QString trace = traces.filePath(QStringLiteral("signals"));
        // -f follows threads and child processes, so a signal sent from a helper is logged too. -o
        // keeps the trace out of tarnwick's stderr, and strace exits with the traced program's own
        // status, so `stopped` can be read as tarnwick's result.
        QStringList command { QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-qq"),
            QStringLiteral("-e"), QStringLiteral("trace=kill,tkill,tgkill,pidfd_send_signal,rt_sigqueueinfo"),
            QStringLiteral("-o"), trace, TARNWICK_PATH, QStringLiteral("--stop"), QString::number(port) };
        if (force)
            command << QStringLiteral("--force");
        const Run stopped = run(command, tarnwickEnvironment(m_config.path()));
        QVERIFY2(stopped.status == 0, qPrintable(stopped.err));
        QCOMPARE(stopped.out, QStringLiteral("Stopped :%1 (%2)\n").arg(port).arg(name));
        QCOMPARE(inspect(engine, name, QStringLiteral("{{.State.Running}}")), QStringLiteral("false"));
        QCOMPARE(inspect(engine, name, QStringLiteral("{{.State.ExitCode}}")), exitCode);
        QFile log(trace);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString calls = QString::fromUtf8(log.readAll());
        // The text "kill(" also matches the ends of "tkill(" and "tgkill(", so one search covers
        // all three calls.
        QVERIFY2(!calls.contains(QStringLiteral("kill(")) && !calls.contains(QStringLiteral("pidfd_send_signal(")),
            qPrintable(calls));
        run({ engine.cli, QStringLiteral("rm"), QStringLiteral("-f"), name });
    }

    // The user's own rootlessport holds the port and the user's Podman socket cannot be used: the stop is
    // refused with the socket and the system's reason, and nothing is signalled.
    void unreachableEngineRefuses_data()
    {
        QTest::addColumn<bool>("absent");
        QTest::newRow("socket absent") << true;
        QTest::newRow("no permission") << false;
    }
    void unreachableEngineRefuses()
    {
        QFETCH(bool, absent);
        const Engine engine = ::engine(QStringLiteral("podman"));
        if (!engine.unavailable.isEmpty())
            QSKIP(qPrintable(engine.unavailable));
        const QString name = absent ? QStringLiteral("podman-absent") : QStringLiteral("podman-forbidden");
        const qint64 port = startContainer(engine, name, politeServer(8000));
        QVERIFY(port != 0);
        // The forwarder's process ids before the attempt; the same list afterwards shows that it
        // was neither ended nor replaced.
        const Run forwarder = run({ QStringLiteral("lsof"), QStringLiteral("-iTCP:%1").arg(port),
            QStringLiteral("-sTCP:LISTEN"), QStringLiteral("-t") });

        QString runtime = env("TARNWICK_TEST_PODMAN_RUNTIME");
        const QString realSocket = runtime + QStringLiteral("/podman/podman.sock");
        QTemporaryDir emptyRuntime(QStringLiteral("/tmp/tarnwick-runtime-XXXXXX"));
        if (absent) {
            runtime = emptyRuntime.path();
            // QTemporaryDir makes the folder for its owner alone, and this process is not the test
            // user. Others get read and search permission, so that the lookup fails with "No such
            // file or directory"; without it the user would get "Permission denied", the other
            // row's case.
            QVERIFY(QFile::setPermissions(runtime,
                QFileDevice::ExeOther | QFileDevice::ReadOther | QFileDevice::ExeOwner | QFileDevice::ReadOwner
                    | QFileDevice::WriteOwner));
        } else {
            // Connecting to a Unix socket needs write permission on it, so mode 0 shuts out even
            // the user who owns it. Root would get past this, which is one reason to run tarnwick
            // as the test user.
            QVERIFY(::chmod(QFile::encodeName(realSocket).constData(), 0) == 0);
        }
        QProcessEnvironment environment = tarnwickEnvironment(m_config.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // `env` sets the runtime folder again after the change of user, so the value holds even if
        // that step alters the environment.
        const Run refused
            = run({ env("TARNWICK_TEST_AS_USER"), QStringLiteral("env"), QStringLiteral("XDG_RUNTIME_DIR=") + runtime,
                      TARNWICK_PATH, QStringLiteral("--stop"), QString::number(port) },
                environment);
        // Comes before the checks, because a failed check returns from the test at once and would
        // leave the socket closed to the tests that follow.
        if (!absent)
            ::chmod(QFile::encodeName(realSocket).constData(), 0660);

        QCOMPARE(refused.status, 1);
        const QString socket = runtime + QStringLiteral("/podman/podman.sock");
        // The hint to enable the socket belongs to the missing one alone; where the socket exists
        // but refuses the user, enabling it would not help.
        QCOMPARE(refused.err,
            absent ? QStringLiteral("Published by a container; Tarnwick cannot reach its engine (%1: No such file or "
                                    "directory)\nTo enable it: systemctl --user enable --now podman.socket\n")
                         .arg(socket)
                   : QStringLiteral("Published by a container; Tarnwick cannot reach its engine (%1: Permission "
                                    "denied)\n")
                         .arg(socket));
        QCOMPARE(inspect(engine, name, QStringLiteral("{{.State.Running}}")), QStringLiteral("true"));
        QCOMPARE(run({ QStringLiteral("lsof"), QStringLiteral("-iTCP:%1").arg(port), QStringLiteral("-sTCP:LISTEN"),
                         QStringLiteral("-t") })
                     .out,
            forwarder.out);
        run({ engine.cli, QStringLiteral("rm"), QStringLiteral("-f"), name });
    }

    // A user outside the docker group: root's docker-proxy is a listener of root's without a process to see,
    // and the Docker socket refuses the user. Its command line still names the port, so the stop is refused as a
    // container's, naming the socket, and nothing is signalled.
    void rootsForwarderWithoutPermissionRefuses()
    {
        const Engine engine = ::engine(QStringLiteral("docker"));
        if (!engine.unavailable.isEmpty())
            QSKIP(qPrintable(engine.unavailable));
        // Docker can be available while the test user is not, so this needs a check besides the
        // engine's own.
        if (env("TARNWICK_TEST_AS_USER").isEmpty())
            QSKIP("no test user here (rootless Podman could not be set up)");
        const QString name = QStringLiteral("docker-forbidden");
        const qint64 port = startContainer(engine, name, politeServer(8000));
        QVERIFY(port != 0);
        const Run forwarders = run({ QStringLiteral("lsof"), QStringLiteral("-iTCP:%1").arg(port),
            QStringLiteral("-sTCP:LISTEN"), QStringLiteral("-t") });
        // Without this, an empty list before and after would compare equal at the end and prove
        // nothing.
        QVERIFY(!forwarders.out.isEmpty());
        QTemporaryDir config(QStringLiteral("/tmp/tarnwick-config-XXXXXX"));
        // The folder is created for its owner alone, but tarnwick runs as the test user here and
        // has to enter it and write to it.
        QVERIFY(::chmod(QFile::encodeName(config.path()).constData(), 0777) == 0);
        const QStringList asUser { env("TARNWICK_TEST_AS_USER"), QStringLiteral("env"),
            QStringLiteral("XDG_CONFIG_HOME=") + config.path(), TARNWICK_PATH };

        const Run listed
            = run(asUser + QStringList { QStringLiteral("--list"), QStringLiteral("--all"), QStringLiteral("--json") });
        QCOMPARE(listed.status, 0);
        const QJsonObject row = entryOn(listed.out, port);
        // A missing pid also reads as 0. The null check that follows proves that the row exists,
        // since an empty object would give undefined there.
        QCOMPARE(row.value("pid").toInteger(), 0);
        QVERIFY(row.value("container").isNull());

        const Run refused = run(asUser + QStringList { QStringLiteral("--stop"), QString::number(port) });
        QCOMPARE(refused.status, 1);
        QCOMPARE(refused.err,
            QStringLiteral("Published by a container; Tarnwick cannot reach its engine (/var/run/docker.sock: "
                           "Permission denied)\n"));
        QCOMPARE(inspect(engine, name, QStringLiteral("{{.State.Running}}")), QStringLiteral("true"));
        QCOMPARE(run({ QStringLiteral("lsof"), QStringLiteral("-iTCP:%1").arg(port), QStringLiteral("-sTCP:LISTEN"),
                         QStringLiteral("-t") })
                     .out,
            forwarders.out);
        run({ engine.cli, QStringLiteral("rm"), QStringLiteral("-f"), name });
    }

    void lockedPortRefuses_data() { addEngineRows(); }
    void lockedPortRefuses()
    {
        QFETCH(QString, engineName);
        const Engine engine = ::engine(engineName);
        if (!engine.unavailable.isEmpty())
            QSKIP(qPrintable(engine.unavailable));
        const QString name = engineName + QStringLiteral("-locked");
        const qint64 port = startContainer(engine, name, politeServer(8000));
        QVERIFY(port != 0);
        const QProcessEnvironment environment = tarnwickEnvironment(m_config.path());
        // The lock has to succeed, or the refusal below would not be put to the test. All three
        // tarnwick calls get the same environment, so the lock set by one process is seen by the
        // next.
        QCOMPARE(run({ TARNWICK_PATH, QStringLiteral("--lock"), QString::number(port) }, environment).status, 0);
        const Run refused = run({ TARNWICK_PATH, QStringLiteral("--stop"), QString::number(port) }, environment);
        QCOMPARE(refused.status, 1);
        QCOMPARE(refused.err, QStringLiteral("Port :%1 is locked. Unlock it first to stop.\n").arg(port));
        QCOMPARE(inspect(engine, name, QStringLiteral("{{.State.Running}}")), QStringLiteral("true"));
        // The configuration folder is shared with the other tests, so the lock must not outlive
        // this one.
        run({ TARNWICK_PATH, QStringLiteral("--unlock"), QString::number(port) }, environment);
        run({ engine.cli, QStringLiteral("rm"), QStringLiteral("-f"), name });
    }

    // An engine socket that accepts and never answers costs its time limit; the other engines still answer.
    void hangingSocketDoesNotHideOtherEngines()
    {
        const Engine engine = ::engine(QStringLiteral("docker"));
        if (!engine.unavailable.isEmpty())
            QSKIP(qPrintable(engine.unavailable));
        const QString name = QStringLiteral("docker-beside-hang");
        const qint64 port = startContainer(engine, name, politeServer(8000));
        QVERIFY(port != 0);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hang.sock"));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = QFile::encodeName(path);
        // The zero-filled address supplies the end of the string after the copied path.
        std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
        // Nothing calls accept: the kernel completes connections into the backlog by itself, so a
        // client connects, sends its request and then waits for an answer that does not come.
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(fd, 8) == 0);
        QProcessEnvironment environment = tarnwickEnvironment(m_config.path());
        // The container runs in the real Docker engine while DOCKER_HOST names the hanging socket,
        // so its name can appear below just when tarnwick asks another socket as well.
        environment.insert(QStringLiteral("DOCKER_HOST"), QStringLiteral("unix://") + path);
        // The limit of 20 seconds turns a tarnwick that waits forever into status -1. The
        // listening socket must stay open until this returns, or connections would be refused
        // instead of left hanging.
        const Run listed
            = run({ TARNWICK_PATH, QStringLiteral("--list"), QStringLiteral("--all"), QStringLiteral("--json") },
                environment, 20000);
        ::close(fd);
        QCOMPARE(listed.status, 0);
        QCOMPARE(entryOn(listed.out, port).value("container").toObject().value("name").toString(), name);
        run({ engine.cli, QStringLiteral("rm"), QStringLiteral("-f"), name });
    }
};

// The fixture is entered before the application object and the tests, which read the engines'
// details from the environment. QCoreApplication is enough, as no window is opened here, and the
// number of failed tests becomes the exit status.
int main(int argc, char **argv)
{
    TestSupport::enterEnginesFixture(argc, argv);
    QCoreApplication app(argc, argv);
    ContainersTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_containers.moc"
