#include "TarnwickCommandLine.h"

#include "PortScanner.h"
#include "TarnwickFormat.h"
#include "TarnwickModel.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

#ifndef TARNWICK_VERSION
#error "TarnwickCommandLine.cpp needs TARNWICK_VERSION, the project version from CMake"
#endif

namespace {

using TarnwickCommandLine::Action;
using TarnwickCommandLine::Outcome;
using TarnwickCommandLine::Request;

QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// The container that publishes the port, or null for a host process.
QJsonValue containerJson(const PortEntry &entry)
{
    if (!entry.container)
        return QJsonValue(QJsonValue::Null);
    return QJsonObject {
        { QStringLiteral("engine"), entry.container->engine },
        { QStringLiteral("id"), entry.container->id },
        { QStringLiteral("name"), entry.container->name },
        { QStringLiteral("image"), entry.container->image },
    };
}

QString stopToast(const PortEntry &entry)
{
    return QStringLiteral("Stopped :%1 (%2)").arg(QString::number(entry.port), entry.process);
}

// A state file that did not parse was moved aside by the scanner: the locks it held are gone, which a script
// must hear of, on stderr so that the rows on stdout stay as they are.
QString setAsideStateFileNotice(PortScanner &scanner)
{
    const std::optional<QString> kept = scanner.takeInvalidStateMoved();
    if (!kept)
        return QString();
    return TarnwickFormat::invalidStateKept(*kept) + u'\n';
}

bool listensOn(const QList<PortEntry> &entries, qint64 port)
{
    return std::any_of(entries.cbegin(), entries.cend(), [&](const PortEntry &entry) { return entry.port == port; });
}

Outcome list(const Request &request, PortScanner &scanner)
{
    Outcome outcome;
    TarnwickResult<QList<PortEntry>> scanned = scanner.scan();
    // Nothing listed because the listing failed is not "nothing listens": a script must see the difference.
    if (!scanned)
        return { TarnwickCommandLine::kExitRefused, QString(),
            QStringLiteral("Could not list ports: ") + scanned.error().errorDescription() + QLatin1Char('\n') };
    QList<PortEntry> entries = std::move(scanned).value();
    const QList<qint64> locked = scanner.protectedPorts();
    for (PortEntry &entry : entries)
        entry.isProtected = locked.contains(entry.port);
    outcome.err += setAsideStateFileNotice(scanner);

    if (!request.ports.isEmpty()) {
        // Named ports are listed whatever listens on them, in the order they were named.
        QList<PortEntry> named;
        for (qint64 port : request.ports) {
            const qsizetype before = named.size();
            for (const PortEntry &entry : std::as_const(entries)) {
                if (entry.port == port)
                    named.append(entry);
            }
            if (named.size() == before) {
                outcome.err += QStringLiteral("No process listens on :%1.\n").arg(port);
                outcome.status = TarnwickCommandLine::kExitRefused;
            }
        }
        entries = std::move(named);
    } else if (!request.all) {
        entries.removeIf([](const PortEntry &entry) { return !entry.isDev; });
    }
    if (request.json)
        outcome.out = QString::fromUtf8(TarnwickCommandLine::listJson(entries));
    else if (!entries.isEmpty() || request.ports.isEmpty())
        outcome.out = TarnwickCommandLine::listTable(entries, request.all);
    return outcome;
}

// Stops whatever listens on `port`; the outcome is judged by the port: free means stopped.
void stopPort(const Request &request, qint64 port, PortScanner &scanner, Outcome &outcome)
{
    const auto refuse = [&](const QString &line) {
        outcome.err += line + QLatin1Char('\n');
        outcome.status = TarnwickCommandLine::kExitRefused;
    };
    QList<PortEntry> owners = scanner.snapshot().entries;
    owners.removeIf([&](const PortEntry &entry) { return entry.port != port; });
    if (owners.isEmpty())
        return refuse(QStringLiteral("No process listens on :%1.").arg(port));

    bool signalled = false;
    for (const PortEntry &owner : std::as_const(owners)) {
        const std::optional<quint64> listedStart
            = owner.startTime ? std::optional<quint64>(owner.startTime) : std::nullopt;
        TarnwickResult<PortSnapshot> stopped = scanner.stop(owner.pid, owner.port, request.force, listedStart);
        if (!stopped) {
            refuse(stopped.error().errorDescription());
            // The lock covers every owner alike: one refusal says it.
            if (stopped.error().kind() == TarnwickError::Kind::protectedPort)
                return;
            continue;
        }
        signalled = true;
    }
    if (!signalled)
        return;

    // As in the popup, a process that takes its time over a polite stop is watched for a while before it counts as
    // still running; a script has no next poll to learn the truth from.
    QList<PortEntry> after = scanner.snapshot().entries;
    for (auto waited = std::chrono::milliseconds(0);
         !request.force && listensOn(after, port) && waited < TarnwickModel::kStopWatchLimit;
         waited += TarnwickModel::kStopWatchStep) {
        std::this_thread::sleep_for(TarnwickModel::kStopWatchStep);
        after = scanner.snapshot().entries;
    }
    const PortEntry &owner = owners.first();
    if (!listensOn(after, port))
        outcome.out += stopToast(owner) + QLatin1Char('\n');
    else if (request.force)
        refuse(QStringLiteral("%1 on :%2 is still running after SIGKILL.").arg(owner.process, QString::number(port)));
    else
        refuse(QStringLiteral("%1 on :%2 is still running. Use --force to end it.")
                   .arg(owner.process, QString::number(port)));
}

Outcome stop(const Request &request, PortScanner &scanner, const TarnwickCommandLine::Progress &progress)
{
    Outcome outcome;
    for (qint64 port : request.ports) {
        if (progress.started)
            progress.started(QStringLiteral("Stopping :%1\u2026").arg(port));
        stopPort(request, port, scanner, outcome);
        if (progress.finished)
            progress.finished();
    }
    return outcome;
}

Outcome setLock(const Request &request, PortScanner &scanner, bool locked)
{
    Outcome outcome;
    for (qint64 port : request.ports) {
        // A change that only this short-lived process holds protects nothing: it is a failure, and the ports after it
        // are left as they are.
        if (const TarnwickResult<void> saved = scanner.setProtected(port, locked); !saved) {
            outcome.err += QStringLiteral("Could not save locked ports: ") + saved.error().errorDescription()
                + QLatin1Char('\n');
            outcome.status = TarnwickCommandLine::kExitRefused;
            break;
        }
        outcome.out += (locked ? QStringLiteral("Locked :") : QStringLiteral("Unlocked :")) + QString::number(port)
            + QLatin1Char('\n');
    }
    if (locked)
        outcome.err.prepend(setAsideStateFileNotice(scanner));
    return outcome;
}

Outcome textOnly(Action action)
{
    return { 0, action == Action::help ? TarnwickCommandLine::usage() : TarnwickCommandLine::versionText() + u'\n',
        QString() };
}

// Writes all of `text`; false, with errno set, when the stream would not take it (a full disk, a closed pipe).
bool write(FILE *stream, const QString &text)
{
    if (text.isEmpty())
        return true;
    const QByteArray bytes = text.toLocal8Bit();
    errno = 0;
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
    return std::fflush(stream) == 0 && written;
}

} // namespace

namespace TarnwickCommandLine {

QString usage()
{
    return QStringLiteral(
        "Usage: tarnwick [OPTION]... [PORT]...\n"
        "Lists the processes listening on TCP ports, marks development servers and stops them.\n"
        "Without an option, starts the tray icon, or opens the popup of the one already running.\n"
        "\n"
        "  --list [PORT]... [--all] [--json]\n"
        "                           print the development servers (--all: every listener; PORT: what\n"
        "                           listens there) as a table of PORT, PROCESS, PID, MEM and ADDRESS\n"
        "                           (and IMAGE when a container publishes one), or (--json) as a JSON\n"
        "                           array, with null for what is not known\n"
        "  --stop PORT... [--force] stop the processes listening on each PORT (--force: with SIGKILL);\n"
        "                           a locked port, a system process or another user's is refused\n"
        "  --lock PORT...           lock each PORT against being stopped, here and in the popup\n"
        "  --unlock PORT...         unlock each PORT\n"
        "  --render-preview DIR     draw the popup with sample data into DIR/tarnwick-light.png\n"
        "                           and DIR/tarnwick-dark.png\n"
        "  --export-icon DIR        write the application icon set into DIR\n"
        "  --help                   print this text\n"
        "  --version                print the version\n"
        "\n"
        "PORT is a number from 1 to 65535, with or without a leading ':' (:3000), or a range of at most\n"
        "1024 ports (3000-3010). --stop=3000 is --stop 3000. Qt's own options (-platform NAME, -style NAME)\n"
        "go to the tray.\n"
        "\n"
        "Exit status: 0 on success; 1 when a stop was refused or failed, nothing listens on a PORT,\n"
        "the ports could not be listed, a lock could not be saved or the output could not be written;\n"
        "2 when the options are used wrongly.\n");
}

QString versionText()
{
    return QStringLiteral("tarnwick " TARNWICK_VERSION);
}

QString listTable(const QList<PortEntry> &entries, bool all)
{
    if (entries.isEmpty())
        return all ? QStringLiteral("No listening ports.\n")
                   : QStringLiteral("No development servers listen. tarnwick --list --all shows every listener.\n");

    // The image column only where a container is listed, so a machine without any keeps its table.
    const bool images = std::any_of(
        entries.cbegin(), entries.cend(), [](const PortEntry &entry) { return entry.container.has_value(); });
    QStringList titles { QStringLiteral("PORT"), QStringLiteral("PROCESS"), QStringLiteral("PID"),
        QStringLiteral("MEM"), QStringLiteral("ADDRESS") };
    if (images)
        titles.insert(2, QStringLiteral("IMAGE"));
    QList<QStringList> rows { titles };
    for (const PortEntry &entry : entries) {
        const bool known = entry.hasProcess();
        QStringList row { QString::number(entry.port),
            known || entry.container ? entry.process : u'(' + entry.user + u')',
            known ? QString::number(entry.pid) : QStringLiteral("-"),
            known ? TarnwickFormat::memoryText(entry.memoryMB) : QStringLiteral("-"), entry.addresses.join(u',') };
        if (images)
            row.insert(2, entry.container ? entry.container->image : QString());
        rows.append(row);
    }
    QList<qsizetype> widths(rows.first().size(), 0);
    for (const QStringList &row : rows) {
        for (qsizetype column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row.at(column).size());
    }
    QString table;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype column = 0; column < row.size(); ++column) {
            // Numbers right-aligned under their titles, texts left; the last column is not padded.
            const qsizetype firstNumber = images ? 3 : 2;
            const bool number = column == 0 || column == firstNumber || column == firstNumber + 1;
            const bool last = column + 1 == row.size();
            if (column > 0)
                line += QStringLiteral("  ");
            line += number ? row.at(column).rightJustified(widths[column])
                           : (last ? row.at(column) : row.at(column).leftJustified(widths[column]));
        }
        table += line + QLatin1Char('\n');
    }
    return table;
}

QByteArray listJson(const QList<PortEntry> &entries)
{
    const QJsonValue unknown(QJsonValue::Null);
    QJsonArray array;
    for (const PortEntry &entry : entries) {
        // Another user's listener: the kernel names its port, addresses and user, and nothing of its process.
        const bool known = entry.hasProcess();
        QJsonArray pids;
        for (qint32 pid : entry.pids.isEmpty() ? QList<qint32> { entry.pid } : entry.pids)
            pids.append(pid);
        array.append(QJsonObject {
            { QStringLiteral("port"), entry.port },
            { QStringLiteral("pid"), known ? QJsonValue(entry.pid) : unknown },
            { QStringLiteral("pids"), known ? QJsonValue(pids) : unknown },
            // A container's forwarder that this user cannot see is still known by its name and command line.
            { QStringLiteral("process"), known || entry.container ? textOrNull(entry.process) : unknown },
            { QStringLiteral("command"), known || entry.container ? textOrNull(entry.command) : unknown },
            { QStringLiteral("memoryMB"), known && entry.memoryMB > 0 ? QJsonValue(entry.memoryMB) : unknown },
            { QStringLiteral("isDev"), entry.isDev },
            { QStringLiteral("isProtected"), entry.isProtected },
            { QStringLiteral("addresses"), QJsonArray::fromStringList(entry.addresses) },
            { QStringLiteral("user"), textOrNull(entry.user) },
            { QStringLiteral("cwd"), textOrNull(entry.cwd) },
            { QStringLiteral("container"), containerJson(entry) },
        });
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

Outcome execute(const Request &request, PortScanner &scanner, const Progress &progress)
{
    switch (request.action) {
    case Action::help:
    case Action::version:
        return textOnly(request.action);
    case Action::list:
        return list(request, scanner);
    case Action::stop:
        return stop(request, scanner, progress);
    case Action::lock:
        return setLock(request, scanner, true);
    case Action::unlock:
        return setLock(request, scanner, false);
    }
    return { kExitUsage, QString(), QString() };
}

Outcome usageFailure(const UsageError &error)
{
    return { kExitUsage, QString(),
        QStringLiteral("tarnwick: ") + error.message
            + QStringLiteral("\nTry 'tarnwick --help' for more information.\n") };
}

std::optional<int> run(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const std::optional<Parsed> parsed = parse(arguments);
    if (!parsed)
        return std::nullopt;

    Outcome outcome;
    if (const UsageError *error = std::get_if<UsageError>(&*parsed)) {
        outcome = usageFailure(*error);
    } else {
        const Request &request = std::get<Request>(*parsed);
        // Help and version need nothing at all; the others only the core, whose tool runs want an
        // application object. It sees the program name alone, so no argument is taken as Qt's own.
        if (request.action == Action::help || request.action == Action::version) {
            outcome = textOnly(request.action);
        } else {
            char programName[] = "tarnwick";
            char *appArgv[] = { programName, nullptr };
            int appArgc = 1;
            QCoreApplication app(appArgc, appArgv);
            PortScanner scanner;
            // A stop can take seconds; a person at a terminal sees which port it waits on, a log never does.
            Progress progress;
            if (::isatty(STDERR_FILENO)) {
                progress.started = [](const QString &line) { write(stderr, line); };
                progress.finished = [] { write(stderr, QStringLiteral("\r\x1b[K")); };
            }
            outcome = execute(request, scanner, progress);
        }
    }
    if (!write(stdout, outcome.out)) {
        const int error = errno;
        outcome.err += QStringLiteral("tarnwick: could not write the output: ")
            + QString::fromLocal8Bit(std::strerror(error ? error : EIO)) + QLatin1Char('\n');
        outcome.status = std::max(outcome.status, kExitRefused);
    }
    write(stderr, outcome.err);
    return outcome.status;
}

} // namespace TarnwickCommandLine
