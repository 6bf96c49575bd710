// Which command lines the command-line modes take, and how they print rows: the parts that need no
// listener. The program itself, against real listeners, is tst_commandlineprogram.cpp.
#include "TarnwickCommandLine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using TarnwickCommandLine::Action;
using TarnwickCommandLine::Parsed;
using TarnwickCommandLine::Request;
using TarnwickCommandLine::UsageError;

namespace {

// What a command line should give: the tray (nothing), a request, or a usage error's line.
struct Expected {
    // The default kind makes a plain Expected mean the tray, which the tray rows of parse_data()
    // rely on.
    enum Kind { startsTray, takes, refuses } kind = startsTray;
    // Compared only when kind is takes; the other two kinds leave it default-built.
    Request request;
    // Compared only when kind is refuses. It is the bare text, without the "tarnwick: " prefix and
    // the hint that usageFailure() puts around it.
    QString message;
};

} // namespace

// QTest keeps the rows' values as meta-types, and this declares Expected as one. The macro
// specialises a Qt template and so has to stand at global scope, which is why the unnamed
// namespace closes before it and opens again after it.
Q_DECLARE_METATYPE(Expected)

namespace {

// Leaves the modifiers at their defaults, so a test that expects --all, --json or --force sets
// that member on the result. An empty port list fits the modes without ports as well as a --list
// that names none.
Request request(Action action, QList<qint64> ports = {})
{
    Request r;
    r.action = action;
    r.ports = std::move(ports);
    return r;
}

// A row with its process details filled in. It leaves pids, container and isProtected at their
// defaults, so the tests can set the first two or check what the output makes of them. The command
// follows from the name: "node" gives "node --serve".
PortEntry own(qint64 port, qint32 pid, const QString &process, double memoryMB, QStringList addresses)
{
    PortEntry e;
    e.port = port;
    e.pid = pid;
    e.process = process;
    e.command = process + QStringLiteral(" --serve");
    e.memoryMB = memoryMB;
    e.isDev = true;
    e.addresses = std::move(addresses);
    e.user = QStringLiteral("ada");
    e.cwd = QStringLiteral("/home/ada/shop");
    return e;
}

// A row for which only the socket and its owner are known. Pid, process, command, memory and
// folder stay at their defaults, and it is these defaults that the table must print as "-" and the
// JSON as null.
PortEntry othersListener(qint64 port, const QString &user)
{
    PortEntry e;
    e.port = port;
    e.isDev = true;
    e.addresses = { QStringLiteral("127.0.0.1") };
    e.user = user;
    return e;
}

} // namespace

// The tests call the TarnwickCommandLine functions directly and compare what they return, so no
// program is started and no port is opened. QTest runs parse() once for each row that parse_data()
// adds.
class CommandLineRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each argument list begins with the program's name, as argv does; parse() gets the list
    // whole. Row names appear in the test's output, so they say which rule a failing row checks.
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Expected>("expected");
        const Expected tray;
        const auto ok = [](Request r) { return Expected { Expected::takes, r, QString() }; };
        // The message is compared in full, so a change of wording in the parser has to be made
        // here too.
        const auto wrong = [](const char *message) {
            return Expected { Expected::refuses, Request(), QString::fromUtf8(message) };
        };
        // Requests with modifiers are built once here. Rows that give the same options in another
        // order share one of them, which shows that the order does not matter.
        Request all = request(Action::list);
        all.all = true;
        Request allJson = all;
        allJson.json = true;
        Request forced = request(Action::stop, { 3000 });
        forced.force = true;

        QTest::addRow("no arguments: the tray") << QStringList { "tarnwick" } << tray;
        // Qt's own options do not count as a mode, so the tray still starts. "xcb" and "x" are the
        // values of the options before them; taken as arguments of their own they would be refused
        // like the stray "3000" below.
        QTest::addRow("Qt's options: the tray") << QStringList { "tarnwick", "-platform", "xcb", "--style=fusion",
            "-reverse", "-qwindowtitle", "x" } << tray;
        QTest::addRow("help") << QStringList { "tarnwick", "--help" } << ok(request(Action::help));
        QTest::addRow("version") << QStringList { "tarnwick", "--version" } << ok(request(Action::version));
        QTest::addRow("list") << QStringList { "tarnwick", "--list" } << ok(request(Action::list));
        QTest::addRow("list all json, any order")
            << QStringList { "tarnwick", "--json", "--list", "--all" } << ok(allJson);
        QTest::addRow("list all") << QStringList { "tarnwick", "--list", "--all" } << ok(all);
        // Ports are optional for --list, and the colon is dropped: ":5173" gives 5173.
        QTest::addRow("list named ports")
            << QStringList { "tarnwick", "--list", "3000", ":5173" } << ok(request(Action::list, { 3000, 5173 }));
        // "offscreen" belongs to -platform and must not be read as a port for --list.
        QTest::addRow("a mode beside Qt's options")
            << QStringList { "tarnwick", "-platform", "offscreen", "--list" } << ok(request(Action::list));
        QTest::addRow("stop") << QStringList { "tarnwick", "--stop", "3000" } << ok(request(Action::stop, { 3000 }));
        QTest::addRow("force before stop") << QStringList { "tarnwick", "--force", "--stop", "3000" } << ok(forced);
        // A modifier between the mode and its port does not cut the port off from the mode.
        QTest::addRow("force between stop and its port")
            << QStringList { "tarnwick", "--stop", "--force", "3000" } << ok(forced);
        QTest::addRow("stop with the value attached")
            << QStringList { "tarnwick", "--stop=3001" } << ok(request(Action::stop, { 3001 }));
        QTest::addRow("stop with a colon")
            << QStringList { "tarnwick", "--stop", ":3000" } << ok(request(Action::stop, { 3000 }));
        // Ports keep the order of their first mention and are not sorted. 4000 comes first, the
        // range adds 3000, 3001 and 3002, ":3001" is already there and adds nothing, and the last
        // range, with a colon at both ends, adds 3005 and 3006.
        QTest::addRow("several ports, a range, each once, in order") << QStringList { "tarnwick", "--stop", "4000",
            "3000-3002", ":3001", ":3005-:3006" } << ok(request(Action::stop, { 4000, 3000, 3001, 3002, 3005, 3006 }));
        // Both ends of a range are included, so equal ends give one port and are not a backwards
        // range.
        QTest::addRow("a range of one") << QStringList { "tarnwick", "--lock", "80-80" }
                                        << ok(request(Action::lock, { 80 }));
        // From 1 to 1024 is exactly 1024 ports, the most a range may hold; the row with 1-1025
        // below is one over. The lambda is called on the spot to build the list the range should
        // expand to.
        QTest::addRow("the widest range") << QStringList { "tarnwick", "--unlock", "1-1024" } << [&] {
            QList<qint64> ports;
            for (qint64 port = 1; port <= 1024; ++port)
                ports.append(port);
            return ok(request(Action::unlock, ports));
        }();
        // This row and the next hold the last and the first valid port; 0 and 65536 are refused
        // further down.
        QTest::addRow("lock") << QStringList { "tarnwick", "--lock", "65535" } << ok(request(Action::lock, { 65535 }));
        QTest::addRow("unlock") << QStringList { "tarnwick", "--unlock", "1" } << ok(request(Action::unlock, { 1 }));
        // What follows "--" is still an argument of the mode, so 3000 is the port to stop.
        QTest::addRow("a port after the end of options")
            << QStringList { "tarnwick", "--stop", "--", "3000" } << ok(request(Action::stop, { 3000 }));

        QTest::addRow("a typo of an option")
            << QStringList { "tarnwick", "--lsit" } << wrong("unknown option \"--lsit\"");
        QTest::addRow("other options") << QStringList { "tarnwick", "--verbose" }
                                       << wrong("unknown option \"--verbose\"");
        QTest::addRow("other letter case")
            << QStringList { "tarnwick", "--HELP" } << wrong("unknown option \"--HELP\"");
        QTest::addRow("a stray argument")
            << QStringList { "tarnwick", "3000" } << wrong("unexpected argument \"3000\"");
        QTest::addRow("a tooling option without its directory") << QStringList { "tarnwick",
            "--render-preview" } << wrong("--render-preview needs a directory: --render-preview DIR");
        // The missing directory is what gets reported, not the clash with the --list before it.
        QTest::addRow("a tooling option without its directory, after a mode") << QStringList { "tarnwick", "--list",
            "--export-icon" } << wrong("--export-icon needs a directory: --export-icon DIR");
        QTest::addRow("a Qt option without its value")
            << QStringList { "tarnwick", "-platform" } << wrong("-platform needs a value");
        QTest::addRow("stop without port")
            << QStringList { "tarnwick", "--stop" } << wrong("--stop needs a port number");
        // --force is recognised as a modifier and not taken for the port, so the port is still
        // missing.
        QTest::addRow("stop with force and no port")
            << QStringList { "tarnwick", "--stop", "--force" } << wrong("--stop needs a port number");
        QTest::addRow("stop with a word") << QStringList { "tarnwick", "--stop", "web" }
                                          << wrong("--stop needs a port number from 1 to 65535, not \"web\"");
        // 80 would be a valid port; the sign alone makes the argument wrong.
        QTest::addRow("stop with a sign") << QStringList { "tarnwick", "--stop", "+80" }
                                          << wrong("--stop needs a port number from 1 to 65535, not \"+80\"");
        QTest::addRow("a colon alone") << QStringList { "tarnwick", "--stop", ":" }
                                       << wrong("--stop needs a port number from 1 to 65535, not \":\"");
        // The leading dash makes this an option before it is looked at as a number, hence the
        // different message.
        QTest::addRow("a negative number is no port")
            << QStringList { "tarnwick", "--stop", "-3000" } << wrong("unknown option \"-3000\"");
        QTest::addRow("lock port 0") << QStringList { "tarnwick", "--lock", "0" }
                                     << wrong("--lock needs a port number from 1 to 65535, not \"0\"");
        QTest::addRow("unlock port out of range") << QStringList { "tarnwick", "--unlock",
            "65536" } << wrong("--unlock needs a port number from 1 to 65535, not \"65536\"");
        // The lower end is valid, but one bad end refuses the whole range, and the message quotes
        // the argument as it was typed.
        QTest::addRow("a range past the last port") << QStringList { "tarnwick", "--stop",
            "65000-65536" } << wrong("--stop needs a port number from 1 to 65535, not \"65000-65536\"");
        // Both ends are valid ports here, so the message is about their order. The ends are not
        // swapped silently.
        QTest::addRow("a range backwards") << QStringList { "tarnwick", "--stop",
            "3005-3000" } << wrong("--stop needs a range from the lower port to the higher, not \"3005-3000\"");
        // 1025 ports, one more than the limit.
        QTest::addRow("a range too wide") << QStringList { "tarnwick", "--stop", "1-1025" }
                                          << wrong("--stop takes ranges of at most 1024 ports, not \"1-1025\"");
        QTest::addRow("a range with a missing end") << QStringList { "tarnwick", "--lock",
            "3000-" } << wrong("--lock needs a port number from 1 to 65535, not \"3000-\"");
        QTest::addRow("a value for an option without one")
            << QStringList { "tarnwick", "--help=3000" } << wrong("--help takes no value");
        QTest::addRow("a value for a modifier")
            << QStringList { "tarnwick", "--list", "--all=yes" } << wrong("--all takes no value");
        // The message names the modes in the order they were given, as the next row shows with
        // --version before --help.
        QTest::addRow("two modes") << QStringList { "tarnwick", "--list", "--stop", "3000" }
                                   << wrong("--list and --stop cannot be combined");
        QTest::addRow("help with another mode")
            << QStringList { "tarnwick", "--version", "--help" } << wrong("--version and --help cannot be combined");
        // A repeated mode is refused even when its port differs; the two ports are not gathered
        // into one request.
        QTest::addRow("a mode twice") << QStringList { "tarnwick", "--lock", "80", "--lock", "81" }
                                      << wrong("--lock is given twice");
        QTest::addRow("a modifier twice")
            << QStringList { "tarnwick", "--list", "--all", "--all" } << wrong("--all is given twice");
        // With no mode at all the message names only the mode that the modifier belongs to. When
        // another mode is present, as two rows below, it names that one too.
        QTest::addRow("a modifier alone") << QStringList { "tarnwick", "--json" } << wrong("--json goes with --list");
        QTest::addRow("force alone") << QStringList { "tarnwick", "--force" } << wrong("--force goes with --stop");
        QTest::addRow("a modifier of another mode") << QStringList { "tarnwick", "--stop", "3000", "--all" }
                                                    << wrong("--all goes with --list, not with --stop");
        QTest::addRow("an argument for a mode without ports")
            << QStringList { "tarnwick", "--version", "extra" } << wrong("unexpected argument \"extra\"");
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Expected, expected);
        const std::optional<Parsed> parsed = TarnwickCommandLine::parse(arguments);
        // Nothing returned means the tray. QCOMPARE leaves the test on a mismatch, so below this
        // line a missing value can only belong to a tray row, and the early return keeps it from
        // being dereferenced.
        QCOMPARE(parsed.has_value(), expected.kind != Expected::startsTray);
        if (!parsed)
            return;
        if (expected.kind == Expected::refuses) {
            // Checked before std::get, which would throw if the variant held a Request.
            QVERIFY2(std::holds_alternative<UsageError>(*parsed), "expected a usage error");
            QCOMPARE(std::get<UsageError>(*parsed).message, expected.message);
        } else {
            // An unexpected refusal fails with the parser's own message, which tells more than a
            // failed comparison. QFAIL returns, so the std::get below finds a Request.
            if (const auto *error = std::get_if<UsageError>(&*parsed))
                QFAIL(qPrintable(error->message));
            QVERIFY(std::get<Request>(*parsed) == expected.request);
        }
    }

    // Ties the bare messages of parse_data() to what the user sees: the program's name in front,
    // the hint on a second line, nothing on standard output, and status 2.
    void usageFailureIsOneLineAndTheHint()
    {
        const auto outcome
            = TarnwickCommandLine::usageFailure(UsageError { QStringLiteral("--stop needs a port number") });
        QCOMPARE(outcome.status, 2);
        QVERIFY(outcome.out.isEmpty());
        QCOMPARE(outcome.err,
            QStringLiteral("tarnwick: --stop needs a port number\nTry 'tarnwick --help' for more information.\n"));
    }

    void helpNamesEveryMode()
    {
        const QString help = TarnwickCommandLine::usage();
        // Only the presence of each option is checked, so the help may be reworded freely. The
        // list is kept by hand: a new option is not covered until it is added here.
        for (const char *option : { "--list", "--all", "--json", "--stop", "--force", "--lock", "--unlock",
                 "--render-preview", "--export-icon", "--help", "--version" })
            QVERIFY2(help.contains(QString::fromLatin1(option)), option);
    }

    // Rows stay in the order given, 5432 before 5173. A row without a process name shows its user
    // in parentheses, and "(postgres)" is the widest cell and so sets that column's width. Numbers
    // are aligned to the right, and 57.3 is printed as 57 MB.
    void tableAlignsColumnsAndShowsOtherUsersByName()
    {
        const QString table = TarnwickCommandLine::listTable(
            {
                own(3000, 4242, QStringLiteral("node"), 57.3, { QStringLiteral("127.0.0.1"), QStringLiteral("::1") }),
                othersListener(5432, QStringLiteral("postgres")),
                own(5173, 977, QStringLiteral("vite"), 1420.0, { QStringLiteral("*") }),
            },
            true);
        QCOMPARE(table,
            QStringLiteral("PORT  PROCESS      PID      MEM  ADDRESS\n"
                           "3000  node        4242    57 MB  127.0.0.1,::1\n"
                           "5432  (postgres)     -        -  127.0.0.1\n"
                           "5173  vite         977  1420 MB  *\n"));
    }

    // A container's row: its name as the process, its image in a column that only a listing with a container
    // has, and the engine's view of it in the JSON.
    void containerRowsHaveTheirImageAndEngine()
    {
        PortEntry web = own(18080, 311, QStringLiteral("web"), 3.1, { QStringLiteral("*") });
        // The socket path is part of the container's data but must not appear in the JSON: the
        // object is compared whole below, so an extra key would fail the test.
        web.container = ContainerInfo { QStringLiteral("docker"), QStringLiteral("/var/run/docker.sock"),
            QStringLiteral("2f4fc0e7840b1e70"), QStringLiteral("web"), QStringLiteral("local/bb:1"), {} };
        const QList<PortEntry> entries { own(3000, 4242, QStringLiteral("node"), 57.3, { QStringLiteral("*") }), web };
        // The row without a container keeps a blank image cell, so the columns after it still line
        // up. The five digits of 18080 widen the first column and push its heading and 3000 one
        // place to the right.
        QCOMPARE(TarnwickCommandLine::listTable(entries, true),
            QStringLiteral(" PORT  PROCESS  IMAGE        PID    MEM  ADDRESS\n"
                           " 3000  node                 4242  57 MB  *\n"
                           "18080  web      local/bb:1   311   3 MB  *\n"));
        // The same node row listed alone loses the column.
        QVERIFY(!TarnwickCommandLine::listTable({ entries.first() }, true).contains(QStringLiteral("IMAGE")));

        const QJsonArray rows = QJsonDocument::fromJson(TarnwickCommandLine::listJson(entries)).array();
        QVERIFY(rows.at(0).toObject().value("container").isNull());
        QCOMPARE(rows.at(1).toObject().value("container").toObject(),
            QJsonObject({ { "engine", "docker" }, { "id", "2f4fc0e7840b1e70" }, { "name", "web" },
                { "image", "local/bb:1" } }));
        QCOMPARE(rows.at(1).toObject().value("process").toString(), QStringLiteral("web"));
    }

    // The second argument says whether the listing covers all ports. If it does, an empty result
    // is final; if not, the text points to --list --all, since other listeners may have been left
    // out.
    void emptyTableSaysWhatIsMissing()
    {
        QCOMPARE(TarnwickCommandLine::listTable({}, true), QStringLiteral("No listening ports.\n"));
        QVERIFY(TarnwickCommandLine::listTable({}, false).contains(QStringLiteral("--list --all")));
    }

    void jsonHasEveryKeyAndNullsForTheUnknown()
    {
        const QJsonDocument document = QJsonDocument::fromJson(
            TarnwickCommandLine::listJson({ own(3000, 4242, QStringLiteral("node"), 57.3, { QStringLiteral("*") }),
                othersListener(5432, QStringLiteral("postgres")) }));
        QVERIFY(document.isArray());
        const QJsonArray rows = document.array();
        QCOMPARE(rows.size(), 2);

        const QJsonObject node = rows.at(0).toObject();
        // QJsonObject::keys() returns its keys sorted, so this list has to be alphabetical,
        // whatever order they are written in.
        QCOMPARE(node.keys(),
            QStringList({ "addresses", "command", "container", "cwd", "isDev", "isProtected", "memoryMB", "pid", "pids",
                "port", "process", "user" }));
        QVERIFY(node.value("container").isNull());
        QCOMPARE(node.value("port").toInteger(), 3000);
        QCOMPARE(node.value("pid").toInteger(), 4242);
        // own() sets no pids, so the array is made from the single pid.
        QCOMPARE(node.value("pids").toArray(), QJsonArray({ 4242 }));
        QCOMPARE(node.value("process").toString(), QStringLiteral("node"));
        QCOMPARE(node.value("command").toString(), QStringLiteral("node --serve"));
        // The JSON keeps the fraction that the table drops.
        QCOMPARE(node.value("memoryMB").toDouble(), 57.3);
        QCOMPARE(node.value("isDev").toBool(), true);
        QCOMPARE(node.value("isProtected").toBool(), false);
        QCOMPARE(node.value("addresses").toArray(), QJsonArray({ "*" }));
        QCOMPARE(node.value("user").toString(), QStringLiteral("ada"));
        QCOMPARE(node.value("cwd").toString(), QStringLiteral("/home/ada/shop"));

        // Another user's listener: every field about its process is unknown, and says so, never 0 or "".
        const QJsonObject postgres = rows.at(1).toObject();
        // A key is present even when its value is unknown, so a script finds the same keys in both
        // rows.
        QCOMPARE(postgres.keys(), node.keys());
        // isNull() is false for a key that is absent, as that reads as undefined, so this also
        // fails if a key is left out instead of written as null.
        for (const char *key : { "pid", "pids", "process", "command", "memoryMB", "cwd" })
            QVERIFY2(postgres.value(QLatin1StringView(key)).isNull(), key);
        QCOMPARE(postgres.value("user").toString(), QStringLiteral("postgres"));
        QCOMPARE(postgres.value("port").toInteger(), 5432);
    }

    void jsonNamesEveryOwnerOfAPortAndTheTopmostAsPid()
    {
        PortEntry master = own(8000, 300, QStringLiteral("gunicorn"), 120.5, { QStringLiteral("*") });
        // With several owners set, the array lists them in this order while "pid" stays the single
        // number 300.
        master.pids = { 300, 301, 302 };
        PortEntry unmeasured = own(8001, 400, QStringLiteral("vite"), 0, { QStringLiteral("::1") });
        const QJsonArray rows = QJsonDocument::fromJson(TarnwickCommandLine::listJson({ master, unmeasured })).array();
        QCOMPARE(rows.at(0).toObject().value("pid").toInteger(), 300);
        QCOMPARE(rows.at(0).toObject().value("pids").toArray(), QJsonArray({ 300, 301, 302 }));
        // A process whose memory could not be read: unknown, not none.
        QVERIFY(rows.at(1).toObject().value("memoryMB").isNull());
        // As with node above, a row without pids of its own falls back to its one pid.
        QCOMPARE(rows.at(1).toObject().value("pids").toArray(), QJsonArray({ 400 }));
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc file is
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(CommandLineRulesTest)
#include "tst_commandlinerules.moc"
