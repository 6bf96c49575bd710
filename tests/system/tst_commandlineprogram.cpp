// The command-line modes of the built program, driven from a terminal's point of view: no display, no
// session bus, a config directory of the test's own, and real listeners for it to list and stop.
#include "TestListener.h"
#include "TestNetwork.h"
#include "TestScript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

using TestSupport::Listener;

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// The name lsof gives the helper: the kernel keeps the first 15 bytes of its file name.
const QString listenerName = QStringLiteral("tarnwick-test-l");

QString currentUser()
{
    const passwd *user = ::getpwuid(::getuid());
    return user ? QString::fromLocal8Bit(user->pw_name) : QString::number(::getuid());
}

// A port the kernel hands out for a moment and takes back: nothing listens on it afterwards.
quint16 freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

QJsonObject rowOfPort(const QJsonArray &rows, qint64 port)
{
    for (const QJsonValue &row : rows) {
        if (row.toObject().value("port").toInteger() == port)
            return row.toObject();
    }
    return {};
}

} // namespace

class CommandLineProgramTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;
    bool m_privateNetwork = false;

    QString stateFile() const { return m_home.filePath("config/tarnwick/state.json"); }

    // A terminal without a desktop: no display, and a session bus address that leads nowhere, so any
    // attempt to reach a running instance would show as a failure or a hang.
    // `asUser` (root only) runs the program as that account, which sees the processes of no other user.
    // `changes` adds to (or, with an empty value, takes from) that environment; `outputFile` takes the standard
    // output in place of the test.
    struct Options {
        const passwd *asUser = nullptr;
        QHash<QString, QString> changes;
        QString outputFile;
        QString program = QStringLiteral(TARNWICK_PATH);
        QStringList before; // arguments before `arguments`, for a program that starts tarnwick
    };

    Outcome run(const QStringList &arguments, const passwd *asUser = nullptr) const
    {
        Options options;
        options.asUser = asUser;
        return run(arguments, options);
    }

    Outcome run(const QStringList &arguments, const Options &options) const
    {
        const passwd *asUser = options.asUser;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "QT_QUICK_BACKEND" })
            environment.remove(QString::fromLatin1(name));
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_home.filePath("no-bus"));
        environment.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        environment.insert("XDG_RUNTIME_DIR", m_home.filePath("runtime"));
        for (auto change = options.changes.cbegin(); change != options.changes.cend(); ++change) {
            if (change.value().isEmpty())
                environment.remove(change.key());
            else
                environment.insert(change.key(), change.value());
        }

        QProcess process;
        process.setProcessEnvironment(environment);
        process.setStandardInputFile(QProcess::nullDevice());
        if (!options.outputFile.isEmpty())
            process.setStandardOutputFile(options.outputFile);
        if (asUser) {
            const uid_t uid = asUser->pw_uid;
            const gid_t gid = asUser->pw_gid;
            process.setChildProcessModifier([uid, gid] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                    ::_exit(126);
            });
        }
        process.start(options.program, options.before + arguments);
        Outcome outcome;
        if (!process.waitForStarted() || !process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            outcome.err = QStringLiteral("did not finish: ") + process.errorString();
            return outcome;
        }
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        outcome.err = QString::fromLocal8Bit(process.readAllStandardError());
        return outcome;
    }

    QJsonArray listAllJson() const
    {
        const Outcome listed = run({ "--list", "--all", "--json" });
        if (listed.exitCode != 0)
            qWarning("--list --all --json: %s", qPrintable(listed.err));
        return QJsonDocument::fromJson(listed.out.toUtf8()).array();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Where it may, the test sees only its own listeners, and the ports it names are free.
        m_privateNetwork = TestSupport::enterPrivateNetwork();
        QVERIFY(m_home.isValid());
        QVERIFY(QDir(m_home.path()).mkpath("config"));
        QVERIFY(QDir(m_home.path()).mkpath("runtime"));
        QVERIFY(
            QFile::setPermissions(m_home.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void init() { QFile::remove(stateFile()); }

    void helpAndVersionNeedNoDisplayOrBus()
    {
        const Outcome version = run({ "--version" });
        QCOMPARE(version.exitCode, 0);
        QVERIFY2(QRegularExpression("^tarnwick \\d+\\.\\d+\\.\\d+\n$").match(version.out).hasMatch(),
            qPrintable(version.out));
        QCOMPARE(version.err, QString());

        const Outcome help = run({ "--help" });
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.startsWith("Usage: tarnwick"));
        QVERIFY(help.out.contains("--render-preview DIR"));
        QCOMPARE(help.err, QString());
    }

    void wrongUseExitsTwoWithOneLineAndTheHint_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("line");
        QTest::addRow("missing port") << QStringList { "--stop" } << "tarnwick: --stop needs a port number";
        QTest::addRow("not a number") << QStringList { "--lock", "http" }
                                      << "tarnwick: --lock needs a port number from 1 to 65535, not \"http\"";
        QTest::addRow("two modes") << QStringList { "--list", "--version" }
                                   << "tarnwick: --list and --version cannot be combined";
        // Each of these once started the tray in the background (or, with no display, aborted).
        QTest::addRow("a typo") << QStringList { "--lsit" } << "tarnwick: unknown option \"--lsit\"";
        QTest::addRow("a port glued to its option, wrong")
            << QStringList { "--stop=30o1" } << "tarnwick: --stop needs a port number from 1 to 65535, not \"30o1\"";
        QTest::addRow("a tooling option without its value")
            << QStringList { "--render-preview" }
            << "tarnwick: --render-preview needs a directory: --render-preview DIR";
        QTest::addRow("a stray argument") << QStringList { "3000" } << "tarnwick: unexpected argument \"3000\"";
        QTest::addRow("a range too wide") << QStringList { "--stop", "1-2000" }
                                          << "tarnwick: --stop takes ranges of at most 1024 ports, not \"1-2000\"";
    }

    void wrongUseExitsTwoWithOneLineAndTheHint()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, line);
        const Outcome outcome = run(arguments);
        QCOMPARE(outcome.exitCode, 2);
        QCOMPARE(outcome.out, QString());
        QCOMPARE(outcome.err, line + "\nTry 'tarnwick --help' for more information.\n");
        QVERIFY(!QFile::exists(stateFile()));
    }

    void jsonListsEveryListenerWithItsDetails()
    {
        // A server open to the LAN, one on both loopbacks, and one started in a folder of its own with a long
        // command line; the kernel picks their ports.
        Listener lan, loopback, project;
        QVERIFY(lan.start({ "--any" }));
        QVERIFY(loopback.start({ "--v4", "--v6" }));
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QStringList longArguments;
        for (int i = 0; i < 40; ++i)
            longArguments << QStringLiteral("--option-%1=/srv/projects/shop/packages/web/value").arg(i);
        QVERIFY(project.start(longArguments, folder.path()));

        const QJsonArray rows = listAllJson();
        const struct {
            Listener *listener;
            QJsonArray addresses;
            QString cwd;
        } expected[] = {
            { &lan, QJsonArray { "*" }, QString() },
            { &loopback, QJsonArray { "127.0.0.1", "::1" }, QString() },
            { &project, QJsonArray { "127.0.0.1" }, QDir(folder.path()).canonicalPath() },
        };
        for (const auto &want : expected) {
            const QJsonObject row = rowOfPort(rows, want.listener->port());
            QVERIFY2(!row.isEmpty(), qPrintable(QStringLiteral("no row for :%1").arg(want.listener->port())));
            QCOMPARE(row.value("pid").toInteger(), want.listener->pid());
            QCOMPARE(row.value("process").toString(), listenerName);
            QCOMPARE(row.value("command").toString(), want.listener->commandLine());
            QCOMPARE(row.value("addresses").toArray(), want.addresses);
            QCOMPARE(row.value("user").toString(), currentUser());
            QVERIFY(row.value("memoryMB").toDouble() > 0);
            QCOMPARE(row.value("isProtected").toBool(), false);
            // Kernel-chosen ports lie above every development range, and the helper's name matches none.
            QCOMPARE(row.value("isDev").toBool(), false);
            if (!want.cwd.isEmpty())
                QCOMPARE(row.value("cwd").toString(), want.cwd);
            else
                QVERIFY(row.value("cwd").isString());
        }

        // Without --all only development servers are listed; the helpers are none.
        const Outcome dev = run({ "--list", "--json" });
        QCOMPARE(dev.exitCode, 0);
        const QJsonArray devRows = QJsonDocument::fromJson(dev.out.toUtf8()).array();
        for (const QJsonValue &row : devRows)
            QVERIFY(row.toObject().value("isDev").toBool());
        QVERIFY(rowOfPort(devRows, lan.port()).isEmpty());

        // The table has a line per listener, with the address column last.
        const Outcome table = run({ "--list", "--all" });
        QCOMPARE(table.exitCode, 0);
        QVERIFY(table.out.trimmed().startsWith("PORT"));
        const QRegularExpression lanLine(
            QStringLiteral("^ *%1  %2 +%3 +\\d+ MB  \\*$").arg(lan.port()).arg(listenerName).arg(lan.pid()),
            QRegularExpression::MultilineOption);
        QVERIFY2(lanLine.match(table.out).hasMatch(), qPrintable(table.out));
    }

    void stopEndsTheOwner_data()
    {
        QTest::addColumn<QStringList>("listenerArguments");
        QTest::addColumn<bool>("force");
        QTest::addRow("politely") << QStringList {} << false;
        QTest::addRow("by force, past an ignored SIGTERM") << QStringList { "--ignore-term" } << true;
    }

    void stopEndsTheOwner()
    {
        QFETCH(QStringList, listenerArguments);
        QFETCH(bool, force);
        Listener listener;
        QVERIFY(listener.start(listenerArguments));
        const QString port = QString::number(listener.port());

        QStringList arguments { "--stop", port };
        if (force)
            arguments << "--force";
        const Outcome outcome = run(arguments);
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.out, "Stopped :" + port + " (" + listenerName + ")\n");
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY(listener.waitGone());
    }

    void ignoredSignalIsAFailure()
    {
        // A process that ignores SIGTERM is still there after the stop's waits: a script must not read success.
        Listener stubborn;
        QVERIFY(stubborn.start({ "--ignore-term" }));
        const QString port = QString::number(stubborn.port());
        const Outcome outcome = run({ "--stop", port });
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.out, QString());
        QCOMPARE(outcome.err, listenerName + " on :" + port + " is still running. Use --force to end it.\n");
        QVERIFY(stubborn.isAlive());
    }

    void slowPoliteStopIsWaitedFor()
    {
        // A server that takes a second over SIGTERM has stopped by the end of the watch: that is a success.
        Listener slow;
        QVERIFY(slow.start({ "--linger-on-term", "1" }));
        const QString port = QString::number(slow.port());
        const Outcome outcome = run({ "--stop", port });
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.out, "Stopped :" + port + " (" + listenerName + ")\n");
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY(slow.waitGone());
    }

    void lockedPortIsRefusedUntilUnlocked()
    {
        Listener listener;
        QVERIFY(listener.start());
        const QString port = QString::number(listener.port());

        const Outcome locked = run({ "--lock", port });
        QCOMPARE(locked.exitCode, 0);
        QCOMPARE(locked.out, "Locked :" + port + "\n");
        // Locking twice keeps it locked: the option names the state, it does not toggle.
        QCOMPARE(run({ "--lock", port }).exitCode, 0);
        QFile file(stateFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value("protected_ports").toArray(),
            QJsonArray({ listener.port() }));
        file.close();
        QCOMPARE(rowOfPort(listAllJson(), listener.port()).value("isProtected").toBool(), true);

        const Outcome refused = run({ "--stop", port, "--force" });
        QCOMPARE(refused.exitCode, 1);
        QCOMPARE(refused.out, QString());
        QCOMPARE(refused.err, "Port :" + port + " is locked. Unlock it first to stop.\n");
        QVERIFY(listener.isRunning());
        QVERIFY(!listener.waitGone(300));

        const Outcome unlocked = run({ "--unlock", port });
        QCOMPARE(unlocked.exitCode, 0);
        QCOMPARE(unlocked.out, "Unlocked :" + port + "\n");
        QCOMPARE(run({ "--stop", port }).exitCode, 0);
        QVERIFY(listener.waitGone());
    }

    void otherUsersListenerIsListedButNeverStopped()
    {
        // Another account's server, seen from a third account: the kernel lists the socket, but no process
        // of the server is visible to the one who asks.
        if (::geteuid() != 0)
            QSKIP("needs root, to run the listener as nobody and tarnwick as daemon");
        if (!::getpwnam("nobody"))
            QSKIP("needs the account nobody");
        // getpwnam answers in one static record: copy it before the next look-up.
        const passwd *daemonUser = ::getpwnam("daemon");
        if (!daemonUser)
            QSKIP("needs the account daemon");
        const passwd asker = *daemonUser;
        Listener server;
        QVERIFY(server.start({ "--as-user", "nobody" }));
        const QString port = QString::number(server.port());

        const Outcome listed = run({ "--list", "--all", "--json" }, &asker);
        QCOMPARE(listed.exitCode, 0);
        const QJsonObject row = rowOfPort(QJsonDocument::fromJson(listed.out.toUtf8()).array(), server.port());
        QVERIFY2(!row.isEmpty(), qPrintable(port + " missing from\n" + run({ "--list", "--all" }, &asker).out));
        QVERIFY(row.value("pid").isNull());
        QCOMPARE(row.value("user").toString(), QStringLiteral("nobody"));
        QCOMPARE(row.value("process").toString(), QString());
        QCOMPARE(row.value("command").toString(), QString());
        QCOMPARE(row.value("memoryMB").toDouble(), 0.0);
        QVERIFY(row.value("cwd").isNull());
        QCOMPARE(row.value("addresses").toArray(), QJsonArray({ "127.0.0.1" }));
        QCOMPARE(row.value("isDev").toBool(), false);

        const Outcome table = run({ "--list", "--all" }, &asker);
        QVERIFY2(QRegularExpression(QStringLiteral("^ *%1  \\(nobody\\) +- +-  127\\.0\\.0\\.1$").arg(port),
                     QRegularExpression::MultilineOption)
                     .match(table.out)
                     .hasMatch(),
            qPrintable(table.out));

        for (const QStringList &arguments :
            { QStringList { "--stop", port }, QStringList { "--stop", port, "--force" } }) {
            const Outcome refused = run(arguments, &asker);
            QCOMPARE(refused.exitCode, 1);
            QCOMPARE(refused.out, QString());
            QCOMPARE(refused.err, "Port :" + port + " is owned by nobody and cannot be stopped.\n");
        }
        QVERIFY(!server.waitGone(300));
        QVERIFY(server.isRunning());
    }

    void freePortHasNothingToStop()
    {
        const quint16 port = freePort();
        QVERIFY(port > 0);

        const Outcome outcome = run({ "--stop", QString::number(port) });
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.out, QString());
        QCOMPARE(outcome.err, QStringLiteral("No process listens on :%1.\n").arg(port));
    }

    void trayWithoutDisplaySaysSoAndExitsOne_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addRow("no display at all") << QString();
        // A display number with no X server behind it: Qt's plugin gives up once it has tried.
        QTest::addRow("a display nobody serves") << QStringLiteral(":87");
    }

    void trayWithoutDisplaySaysSoAndExitsOne()
    {
        QFETCH(QString, display);
        if (!display.isEmpty() && QFile::exists("/tmp/.X11-unix/X87"))
            QSKIP("display :87 is served on this machine");
        Options options;
        options.changes.insert("DISPLAY", display);
        const Outcome outcome = run({}, options);
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.out, QString());
        QVERIFY2(outcome.err.startsWith("tarnwick: No display to show the tray on"), qPrintable(outcome.err));
        QVERIFY2(outcome.err.endsWith("; for the command line see tarnwick --help\n"), qPrintable(outcome.err));
        QCOMPARE(outcome.err.count(u'\n'), 1);
    }

    void severalPortsARangeAndAColonStopEach()
    {
        if (!m_privateNetwork)
            QSKIP("needs a private network namespace (root), for ports of its own choosing");
        Listener first, second, third, colon;
        QVERIFY(first.start({ "--port", "43000" }));
        QVERIFY(second.start({ "--port", "43001" }));
        QVERIFY(third.start({ "--port", "43002" }));
        QVERIFY(colon.start({ "--port", "43100" }));

        const Outcome outcome = run({ "--stop", "43000-43002", ":43100" });
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.out,
            "Stopped :43000 (" + listenerName + ")\nStopped :43001 (" + listenerName + ")\nStopped :43002 ("
                + listenerName + ")\nStopped :43100 (" + listenerName + ")\n");
        QCOMPARE(outcome.exitCode, 0);
        for (Listener *listener : { &first, &second, &third, &colon })
            QVERIFY(listener->waitGone());
    }

    void oneFailedStopAmongSeveralFailsTheRun()
    {
        if (!m_privateNetwork)
            QSKIP("needs a private network namespace (root), for ports of its own choosing");
        Listener stopped, locked;
        QVERIFY(stopped.start({ "--port", "43200" }));
        QVERIFY(locked.start({ "--port", "43201" }));
        QCOMPARE(run({ "--lock", "43201" }).exitCode, 0);

        // A locked port, a free one and one that stops: each says its own outcome on its own line.
        const Outcome outcome = run({ "--stop", "43201", "43202", "43200" });
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.out, "Stopped :43200 (" + listenerName + ")\n");
        QCOMPARE(outcome.err,
            QStringLiteral("Port :43201 is locked. Unlock it first to stop.\nNo process listens on :43202.\n"));
        QVERIFY(stopped.waitGone());
        QVERIFY(locked.isAlive());
        QCOMPARE(run({ "--unlock", ":43201" }).exitCode, 0);
    }

    void listNamedPortsListsThoseAlone()
    {
        Listener wanted, other;
        QVERIFY(wanted.start());
        QVERIFY(other.start());
        const QString port = QString::number(wanted.port());

        // Named, a listener is listed whether it is a development server or not.
        const Outcome table = run({ "--list", ":" + port });
        QCOMPARE(table.exitCode, 0);
        const QStringList lines = table.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).trimmed().startsWith("PORT"));
        QVERIFY2(lines.at(1).trimmed().startsWith(port + "  " + listenerName), qPrintable(table.out));

        const Outcome json = run({ "--list", port, "--json" });
        QCOMPARE(json.exitCode, 0);
        const QJsonArray rows = QJsonDocument::fromJson(json.out.toUtf8()).array();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).toObject().value("pid").toInteger(), wanted.pid());
        QCOMPARE(rows.at(0).toObject().value("pids").toArray(), QJsonArray({ wanted.pid() }));

        // A named port that nothing listens on is said, and the run fails as --stop's would.
        const quint16 free = freePort();
        const Outcome missing = run({ "--list", port, QString::number(free) });
        QCOMPARE(missing.exitCode, 1);
        QCOMPARE(missing.err, QStringLiteral("No process listens on :%1.\n").arg(free));
        QVERIFY(missing.out.contains(port + "  " + listenerName));
    }

    void outputThatCannotBeWrittenIsAFailure_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addRow("list json") << QStringList { "--list", "--all", "--json" };
        QTest::addRow("list table") << QStringList { "--list", "--all" };
        QTest::addRow("help") << QStringList { "--help" };
        QTest::addRow("version") << QStringList { "--version" };
    }

    void outputThatCannotBeWrittenIsAFailure()
    {
        QFETCH(QStringList, arguments);
        if (!QFile::exists("/dev/full"))
            QSKIP("needs /dev/full");
        Listener listener; // so that --list has a row to write
        QVERIFY(listener.start());
        Options options;
        options.outputFile = QStringLiteral("/dev/full");
        const Outcome outcome = run(arguments, options);
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.err.startsWith("tarnwick: could not write the output: "), qPrintable(outcome.err));
    }

    void lockThatCannotBeSavedIsAFailure_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addRow("lock") << QStringLiteral("--lock");
        QTest::addRow("unlock") << QStringLiteral("--unlock");
    }

    void lockThatCannotBeSavedIsAFailure()
    {
        QFETCH(QString, option);
        // The state directory's place is taken by a file: nothing can be saved there, whoever runs the test.
        QTemporaryDir config;
        QVERIFY(config.isValid());
        QFile blocker(config.filePath("tarnwick"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Options options;
        options.changes.insert("XDG_CONFIG_HOME", config.path());
        // Unlock writes only when the port is locked: lock it in a file that can be written, then block it.
        if (option == u"--unlock") {
            QVERIFY(blocker.remove());
            QCOMPARE(run({ "--lock", "43300" }, options).exitCode, 0);
            QVERIFY(QFile::setPermissions(config.filePath("tarnwick"), QFile::ReadOwner | QFile::ExeOwner));
            if (::geteuid() == 0)
                QSKIP("root writes into a read-only directory; the lock case covers the failure");
        }
        const Outcome outcome = run({ option, "43300", "43301" }, options);
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.out, QString());
        QVERIFY2(outcome.err.startsWith("Could not save locked ports: "), qPrintable(outcome.err));
        QCOMPARE(outcome.err.count(u'\n'), 1);
        QFile::setPermissions(config.filePath("tarnwick"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void failedListingIsAFailure()
    {
        // lsof crashes, in a mount namespace of the run's own, and the kernel refuses the netlink socket that the
        // native discovery reads: nothing can list the ports, and the run says so rather than "nothing listens".
        if (::geteuid() != 0 || QStandardPaths::findExecutable("unshare").isEmpty())
            QSKIP("needs root and unshare, to put a crashing lsof in the real one's place");
        QString lsof;
        for (const char *candidate : { "/usr/bin/lsof", "/usr/sbin/lsof", "/bin/lsof", "/sbin/lsof" }) {
            if (QFileInfo(QString::fromLatin1(candidate)).isExecutable()) {
                lsof = QFileInfo(QString::fromLatin1(candidate)).canonicalFilePath();
                break;
            }
        }
        if (lsof.isEmpty())
            QSKIP("needs lsof");
        QTemporaryDir tools;
        QVERIFY(tools.isValid());
        const QString crasher = TestSupport::writeScript(tools.path(), "lsof", "kill -SEGV $$");
        QVERIFY(!crasher.isEmpty());
        Listener listener;
        QVERIFY(listener.start());

        Options options;
        options.program = QStandardPaths::findExecutable("unshare");
        options.before = { "--mount", "--propagation", "private", "sh", "-c",
            "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"", "sh", crasher, lsof,
            QStringLiteral(NO_NETLINK_PATH), QStringLiteral(TARNWICK_PATH) };
        for (const QStringList &arguments :
            { QStringList { "--list", "--all" }, QStringList { "--list", "--json" }, QStringList { "--list" } }) {
            const Outcome outcome = run(arguments, options);
            QCOMPARE(outcome.exitCode, 1);
            QCOMPARE(outcome.out, QString());
            QVERIFY2(outcome.err.startsWith("Could not list ports: "), qPrintable(outcome.err));
            QCOMPARE(outcome.err.count(u'\n'), 1);
        }
    }

    void unreadableStateFileIsSaid_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("out");
        QTest::addRow("list") << QStringList { "--list", "--json" } << QString();
        QTest::addRow("lock") << QStringList { "--lock", "43400" } << QStringLiteral("Locked :43400\n");
    }

    void unreadableStateFileIsSaid()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, out);
        // A trailing comma: the file is kept aside, and the run says where, on stderr, once.
        QVERIFY(QDir().mkpath(QFileInfo(stateFile()).path()));
        QFile file(stateFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"protected_ports\": [3000, 8080,]}");
        file.close();
        const Outcome outcome = run(arguments);
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.err,
            "The locked ports' file could not be read and was kept as " + stateFile()
                + ".invalid; the locks it held are gone.\n");
        if (!out.isEmpty())
            QCOMPARE(outcome.out, out);
        QFile kept(stateFile() + ".invalid");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("{\"protected_ports\": [3000, 8080,]}"));
        // Said once: the next run finds a file it reads, or none.
        QCOMPARE(run(arguments).err, QString());
        QFile::remove(stateFile() + ".invalid");
    }

    void aStopSaysWhichPortItWaitsOnOnlyToATerminal()
    {
        // On a terminal (script gives the run a pseudo-terminal) the wait is said, and wiped once it ends; a pipe
        // or a file never sees it (stopEndsTheOwner: nothing on stderr).
        const QString script = QStandardPaths::findExecutable("script");
        if (script.isEmpty())
            QSKIP("needs script, for a pseudo-terminal");
        Listener slow;
        QVERIFY(slow.start({ "--linger-on-term", "1" }));
        const QString port = QString::number(slow.port());
        Options options;
        options.program = script;
        options.before = { "-qec", QStringLiteral(TARNWICK_PATH " --stop ") + port, "/dev/null" };
        const Outcome outcome = run({}, options);
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.out.contains(QStringLiteral("Stopping :%1\u2026\r\x1b[K").arg(port)), qPrintable(outcome.out));
        QVERIFY2(outcome.out.contains("Stopped :" + port + " (" + listenerName + ")"), qPrintable(outcome.out));
        QVERIFY(slow.waitGone());
    }
};

QTEST_GUILESS_MAIN(CommandLineProgramTest)
#include "tst_commandlineprogram.moc"
