#pragma once

// The command-line modes beside the tray: help, version, listing, stopping and locking ports from a
// terminal or a script, on the same core and rules as the popup. None of them needs a display or a
// session bus, and none touches a running instance.
//
// The program entry asks after the tooling modes and before the tray:
//
//     if (const auto status = TarnwickCommandLine::run(argc, argv))
//         return *status;
//
// run() returns std::nullopt when the command line names none of these options; the tray then starts
// as before. Exit status: 0 on success, 1 when a stop was refused or failed or nothing listens on the
// port, 2 for a wrong use of the options (one line on stderr and a hint to --help).

#include "PortRecords.h"
#include "TarnwickCommandLineTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class PortScanner;

namespace TarnwickCommandLine {

inline constexpr int kExitRefused = 1;
inline constexpr int kExitUsage = 2;

// Reads the whole argument list (program path first). Nothing when it names none of the options above,
// so the tray starts; a usage error when it names one but not as the usage text says: exactly one mode,
// its modifiers, its port, each once, and no other argument.
std::optional<Parsed> parse(const QStringList &arguments);

QString usage();
QString versionText(); // "tarnwick <version>"

// The rows of --list as a table (PORT, PROCESS, PID, MEM, ADDRESS, and IMAGE after PROCESS when a row is a
// container's) and as a JSON array, whose entries have "container" (engine, id, name, image) or null.
QString listTable(const QList<PortEntry> &entries, bool all);
QByteArray listJson(const QList<PortEntry> &entries);

// Runs a parsed request against `scanner`.
Outcome execute(const Request &request, PortScanner &scanner);
// The outcome of a usage error: the line and the hint on stderr, status 2.
Outcome usageFailure(const UsageError &error);

// See the top of this file.
std::optional<int> run(int argc, char **argv);

} // namespace TarnwickCommandLine
