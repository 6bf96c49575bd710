#include "TarnwickCommandLine.h"

#include "NumberText.h"
#include "PortScanner.h"
#include "TarnwickFormat.h"
#include "TarnwickModel.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#ifndef TARNWICK_VERSION
#error "TarnwickCommandLine.cpp needs TARNWICK_VERSION, the project version from CMake"
#endif

namespace {

using TarnwickCommandLine::Action;
using TarnwickCommandLine::Outcome;
using TarnwickCommandLine::Parsed;
using TarnwickCommandLine::Request;
using TarnwickCommandLine::UsageError;

const QString helpOption = QStringLiteral("--help");
const QString versionOption = QStringLiteral("--version");
const QString listOption = QStringLiteral("--list");
const QString allOption = QStringLiteral("--all");
const QString jsonOption = QStringLiteral("--json");
const QString stopOption = QStringLiteral("--stop");
const QString forceOption = QStringLiteral("--force");
const QString lockOption = QStringLiteral("--lock");
const QString unlockOption = QStringLiteral("--unlock");

struct ModeOption {
    const QString *name;
    Action action;
    bool takesPort;
};

const ModeOption modeOptions[] = {
    { &helpOption, Action::help, false },
    { &versionOption, Action::version, false },
    { &listOption, Action::list, false },
    { &stopOption, Action::stop, true },
    { &lockOption, Action::lock, true },
    { &unlockOption, Action::unlock, true },
};

const ModeOption *modeOption(const QString &argument)
{
    for (const ModeOption &option : modeOptions) {
        if (*option.name == argument)
            return &option;
    }
    return nullptr;
}

bool isModifier(const QString &argument)
{
    return argument == allOption || argument == jsonOption || argument == forceOption;
}

// The option that a modifier belongs to.
Action ownerOf(const QString &modifier)
{
    return modifier == forceOption ? Action::stop : Action::list;
}

QString nameOf(Action action)
{
    for (const ModeOption &option : modeOptions) {
        if (option.action == action)
            return *option.name;
    }
    return QString();
}

Parsed parseOurs(const QStringList &arguments)
{
    std::optional<Request> request;
    QStringList modifiers;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (const ModeOption *mode = modeOption(argument)) {
            if (request && request->action == mode->action)
                return UsageError { argument + QStringLiteral(" is given twice") };
            if (request)
                return UsageError { nameOf(request->action) + QStringLiteral(" and ") + argument
                    + QStringLiteral(" cannot be combined") };
            request = Request { mode->action };
            if (!mode->takesPort)
                continue;
            if (i + 1 >= arguments.size())
                return UsageError { argument + QStringLiteral(" needs a port number") };
            const QString &value = arguments.at(++i);
            const std::optional<qint64> port = NumberText::parseInteger(value, 1, 65535);
            if (!port || !value.front().isDigit())
                return UsageError { argument + QStringLiteral(" needs a port number from 1 to 65535, not \"") + value
                    + QLatin1Char('"') };
            request->port = *port;
        } else if (isModifier(argument)) {
            if (modifiers.contains(argument))
                return UsageError { argument + QStringLiteral(" is given twice") };
            modifiers.append(argument);
        } else {
            return UsageError { QStringLiteral("unexpected argument \"") + argument + QLatin1Char('"') };
        }
    }
    // parse() only comes here when one of our options is present; a lone modifier names its mode.
    if (!request)
        return UsageError { modifiers.first() + QStringLiteral(" goes with ") + nameOf(ownerOf(modifiers.first())) };
    for (const QString &modifier : modifiers) {
        if (ownerOf(modifier) != request->action)
            return UsageError { modifier + QStringLiteral(" goes with ") + nameOf(ownerOf(modifier))
                + QStringLiteral(", not with ") + nameOf(request->action) };
        if (modifier == allOption)
            request->all = true;
        else if (modifier == jsonOption)
            request->json = true;
        else if (modifier == forceOption)
            request->force = true;
    }
    return *request;
}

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

Outcome list(const Request &request, PortScanner &scanner)
{
    QList<PortEntry> entries = scanner.snapshot().entries;
    if (!request.all)
        entries.removeIf([](const PortEntry &entry) { return !entry.isDev; });
    if (request.json)
        return { 0, QString::fromUtf8(TarnwickCommandLine::listJson(entries)), QString() };
    return { 0, TarnwickCommandLine::listTable(entries, request.all), QString() };
}

Outcome stop(const Request &request, PortScanner &scanner)
{
    QList<PortEntry> owners = scanner.snapshot().entries;
    owners.removeIf([&](const PortEntry &entry) { return entry.port != request.port; });
    if (owners.isEmpty())
        return { TarnwickCommandLine::kExitRefused, QString(),
            QStringLiteral("No process listens on :%1.\n").arg(request.port) };

    // Every owner of the port, as a row each in the popup; the port is free only when all have gone.
    Outcome outcome;
    for (const PortEntry &owner : owners) {
        TarnwickResult<PortSnapshot> stopped = scanner.stop(owner.pid, owner.port, request.force);
        if (!stopped) {
            outcome.err += stopped.error().errorDescription() + QLatin1Char('\n');
            outcome.status = TarnwickCommandLine::kExitRefused;
            // The lock covers every owner alike: one refusal says it.
            if (stopped.error().kind() == TarnwickError::Kind::protectedPort)
                break;
            continue;
        }
        PortSnapshot after = std::move(stopped).value();
        // As in the popup, a process that takes its time over a polite stop is watched for a while before
        // it counts as still running; a script has no next poll to learn the truth from.
        const auto listens = [&](const PortSnapshot &snapshot) {
            return std::any_of(snapshot.entries.cbegin(), snapshot.entries.cend(),
                [&](const PortEntry &entry) { return entry.pid == owner.pid && entry.port == owner.port; });
        };
        for (auto waited = std::chrono::milliseconds(0);
             !request.force && listens(after) && waited < TarnwickModel::kStopWatchLimit;
             waited += TarnwickModel::kStopWatchStep) {
            std::this_thread::sleep_for(TarnwickModel::kStopWatchStep);
            after = scanner.snapshot();
        }
        if (listens(after)) {
            outcome.err += request.force ? QStringLiteral("%1 on :%2 is still running after SIGKILL.\n")
                                               .arg(owner.process, QString::number(owner.port))
                                         : QStringLiteral("%1 on :%2 is still running. Use --force to end it.\n")
                                               .arg(owner.process, QString::number(owner.port));
            outcome.status = TarnwickCommandLine::kExitRefused;
        } else {
            outcome.out += stopToast(owner) + QLatin1Char('\n');
        }
    }
    return outcome;
}

Outcome setLock(const Request &request, PortScanner &scanner, bool locked)
{
    // The lock counts as made even when the state file could not take it.
    static_cast<void>(scanner.setProtected(request.port, locked));
    return { 0,
        (locked ? QStringLiteral("Locked :") : QStringLiteral("Unlocked :")) + QString::number(request.port)
            + QLatin1Char('\n'),
        QString() };
}

Outcome textOnly(Action action)
{
    return { 0, action == Action::help ? TarnwickCommandLine::usage() : TarnwickCommandLine::versionText() + u'\n',
        QString() };
}

void write(FILE *stream, const QString &text)
{
    if (text.isEmpty())
        return;
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

namespace TarnwickCommandLine {

std::optional<Parsed> parse(const QStringList &arguments)
{
    const bool ours = std::any_of(arguments.cbegin() + std::min<qsizetype>(1, arguments.size()), arguments.cend(),
        [](const QString &argument) { return modeOption(argument) || isModifier(argument); });
    if (!ours)
        return std::nullopt;
    return parseOurs(arguments);
}

QString usage()
{
    return QStringLiteral(
        "Usage: tarnwick [OPTION]\n"
        "Lists the processes listening on TCP ports, marks development servers and stops them.\n"
        "Without an option, starts the tray icon, or opens the popup of the one already running.\n"
        "\n"
        "  --list [--all] [--json]  print the development servers (--all: every listener) as a table\n"
        "                           of PORT, PROCESS, PID, MEM and ADDRESS (and IMAGE when a container\n"
        "                           publishes one), or (--json) as a JSON array\n"
        "  --stop PORT [--force]    stop the process listening on PORT (--force: with SIGKILL);\n"
        "                           a locked port, a system process or another user's is refused\n"
        "  --lock PORT              lock PORT against being stopped, here and in the popup\n"
        "  --unlock PORT            unlock PORT\n"
        "  --render-preview DIR     draw the popup with sample data into DIR/tarnwick-light.png\n"
        "                           and DIR/tarnwick-dark.png\n"
        "  --export-icon DIR        write the application icon set into DIR\n"
        "  --help                   print this text\n"
        "  --version                print the version\n"
        "\n"
        "Exit status: 0 on success; 1 when a stop was refused or failed, or nothing listens on PORT;\n"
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
    QJsonArray array;
    for (const PortEntry &entry : entries) {
        const bool known = entry.hasProcess();
        array.append(QJsonObject {
            { QStringLiteral("port"), entry.port },
            { QStringLiteral("pid"), known ? QJsonValue(entry.pid) : QJsonValue(QJsonValue::Null) },
            { QStringLiteral("process"), entry.process },
            { QStringLiteral("command"), entry.command },
            { QStringLiteral("memoryMB"), entry.memoryMB },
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

Outcome execute(const Request &request, PortScanner &scanner)
{
    switch (request.action) {
    case Action::help:
    case Action::version:
        return textOnly(request.action);
    case Action::list:
        return list(request, scanner);
    case Action::stop:
        return stop(request, scanner);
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
            outcome = execute(request, scanner);
        }
    }
    write(stdout, outcome.out);
    write(stderr, outcome.err);
    return outcome.status;
}

} // namespace TarnwickCommandLine
