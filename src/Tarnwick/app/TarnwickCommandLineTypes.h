#pragma once

#include <QList>
#include <QString>

#include <QtGlobal>
#include <functional>

#include <variant>

namespace TarnwickCommandLine {

enum class Action { help, version, list, stop, lock, unlock };

struct Request {
    Action action = Action::help;
    // stop, lock, unlock: the ports to act on, each once, in the order given (ranges expanded); list: only
    // these, every listener on them whether a development server or not; empty lists them all.
    QList<qint64> ports;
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

// What a long mode says while it works: a line when a stop begins to wait, and its end. Either may be empty.
struct Progress {
    std::function<void(const QString &)> started;
    std::function<void()> finished;
};

} // namespace TarnwickCommandLine
