// A second process using the port core, for tests that need one beside the test itself:
//
//   tarnwick-core-probe lock <config dir> <first port> <count>
//       prints "ready", waits for a line on standard input, then locks <count> ports from
//       <first port> on, one toggle each; prints every save error and exits 1 if there was one.
//   tarnwick-core-probe stop <pid> <port> [no-lsof]
//       stops <pid> as a row for <port> would, then with no port; prints each outcome on a line
//       ("stopped" or the refusal text). With no-lsof, as on a system without lsof.
//
// Its tools are the system's, except that a lock run has no lsof, so its scans end at once.
#include "PortScanner.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

int lock(const QString &configDir, qint64 first, qint64 count)
{
    PortTools tools = PortTools::system();
    tools.lsof = QStringLiteral("/nonexistent/lsof");
    PortScanner scanner(configDir, tools);
    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
    int failures = 0;
    for (qint64 port = first; port < first + count; ++port) {
        const TarnwickResult<void> saved = scanner.flipProtected(port);
        if (!saved) {
            std::fprintf(
                stderr, "port %lld: %s\n", static_cast<long long>(port), qPrintable(saved.error().errorDescription()));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

QString stopOutcome(PortScanner &scanner, qint32 pid, std::optional<qint64> port)
{
    const TarnwickResult<PortSnapshot> stopped = scanner.stop(pid, port, false);
    return stopped ? QStringLiteral("stopped") : stopped.error().errorDescription();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("lock"))
        return lock(args[2], args[3].toLongLong(), args[4].toLongLong());
    if ((args.size() == 4 || args.size() == 5) && args[1] == QLatin1String("stop")) {
        PortTools tools = PortTools::system();
        if (args.size() == 5 && args[4] == QLatin1String("no-lsof"))
            tools.lsof = QStringLiteral("/nonexistent/lsof");
        PortScanner scanner(QStringLiteral("/nonexistent/tarnwick"), tools);
        const qint32 pid = args[2].toInt();
        // One after the other: the order in which a call's arguments are evaluated is the compiler's.
        const QString withPort = stopOutcome(scanner, pid, args[3].toLongLong());
        const QString withoutPort = stopOutcome(scanner, pid, std::nullopt);
        std::printf("%s\n%s\n", qPrintable(withPort), qPrintable(withoutPort));
        return 0;
    }
    std::fprintf(stderr, "usage: tarnwick-core-probe lock <dir> <first> <count> | stop <pid> <port> [no-lsof]\n");
    return 2;
}
