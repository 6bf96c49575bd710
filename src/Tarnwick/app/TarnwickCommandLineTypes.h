#pragma once

#include <QString>
#include <QtGlobal>

#include <variant>

namespace TarnwickCommandLine {

enum class Action { help, version, list, stop, lock, unlock };

struct Request {
    Action action = Action::help;
    qint64 port = 0; // stop, lock, unlock
    bool all = false; // list: every listener, not only development servers
    bool json = false; // list: a JSON array instead of the table
    bool force = false; // stop: SIGKILL instead of SIGTERM
    bool operator==(const Request &) const = default;
};

struct UsageError {
    QString message; // one line, without the program name
    bool operator==(const UsageError &) const = default;
};

using Parsed = std::variant<Request, UsageError>;

// What a mode printed and its exit status.
struct Outcome {
    int status = 0;
    QString out;
    QString err;
};

} // namespace TarnwickCommandLine
