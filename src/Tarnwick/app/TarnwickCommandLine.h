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
// as before: Qt's own options (-platform, -style, ...) alone are not ours. Exit status: 0 on success; 1 when a
// stop was refused or failed, nothing listens on a port named, the listing failed, a lock could not be saved or
// the output could not be written; 2 for a wrong use of the options (one line on stderr and a hint to --help).

#include "PortRecords.h"
#include "TarnwickCommandLineTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class PortScanner;

namespace TarnwickCommandLine {

inline constexpr int kExitRefused = 1;
inline constexpr int kExitUsage = 2;

// Reads the whole argument list (program path first). Nothing when it holds no argument or Qt's options
// alone, so the tray starts; else a request, or a usage error for anything the usage text does not name:
// exactly one mode, its modifiers each once, its ports ("3000", ":3000", "3000-3010", "--stop=3000"), and
// Qt's options anywhere.
std::optional<Parsed> parse(const QStringList &arguments);

QString usage();
QString versionText(); // "tarnwick <version>"

// The rows of --list as a table (PORT, PROCESS, PID, MEM, ADDRESS, and IMAGE after PROCESS when a row is a
// container's) and as a JSON array, whose entries have "container" (engine, id, name, image) or null.
QString listTable(const QList<PortEntry> &entries, bool all);
QByteArray listJson(const QList<PortEntry> &entries);

// Runs a parsed request against `scanner`.
Outcome execute(const Request &request, PortScanner &scanner, const Progress &progress = {});
// The outcome of a usage error: the line and the hint on stderr, status 2.
Outcome usageFailure(const UsageError &error);

// See the top of this file.
std::optional<int> run(int argc, char **argv);

} // namespace TarnwickCommandLine
