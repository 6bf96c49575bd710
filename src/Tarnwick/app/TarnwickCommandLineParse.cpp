// How the command line is read: our modes and their ports, Qt's own options for the tray, and everything else
// as a usage error, so that a typo never starts the tray in the background.
#include "TarnwickCommandLine.h"

#include "NumberText.h"

#include <QSet>

#include <algorithm>

namespace {

using TarnwickCommandLine::Action;
using TarnwickCommandLine::Parsed;
using TarnwickCommandLine::Request;
using TarnwickCommandLine::UsageError;

struct ModeOption {
    QLatin1StringView name;
    Action action;
    bool takesPorts;
};

constexpr ModeOption modeOptions[] = {
    { QLatin1StringView("--help"), Action::help, false },
    { QLatin1StringView("--version"), Action::version, false },
    { QLatin1StringView("--list"), Action::list, true },
    { QLatin1StringView("--stop"), Action::stop, true },
    { QLatin1StringView("--lock"), Action::lock, true },
    { QLatin1StringView("--unlock"), Action::unlock, true },
};

struct Modifier {
    QLatin1StringView name;
    Action owner;
};

constexpr Modifier modifiers[] = {
    { QLatin1StringView("--all"), Action::list },
    { QLatin1StringView("--json"), Action::list },
    { QLatin1StringView("--force"), Action::stop },
};

// The tooling modes run before the command line is read; one of their options that reaches here had no directory.
constexpr QLatin1StringView toolingOptions[]
    = { QLatin1StringView("--export-icon"), QLatin1StringView("--render-preview") };

// The options every Qt application takes (QGuiApplication and QApplication strip them), with one dash or two. The
// tray keeps taking them, so `tarnwick -platform xcb` still starts it.
constexpr QLatin1StringView qtOptionsWithValue[]
    = { QLatin1StringView("platform"), QLatin1StringView("platformpluginpath"), QLatin1StringView("platformtheme"),
          QLatin1StringView("plugin"), QLatin1StringView("qwindowgeometry"), QLatin1StringView("qwindowtitle"),
          QLatin1StringView("qwindowicon"), QLatin1StringView("style"), QLatin1StringView("stylesheet"),
          QLatin1StringView("display"), QLatin1StringView("geometry"), QLatin1StringView("title"),
          QLatin1StringView("session"), QLatin1StringView("name") };
constexpr QLatin1StringView qtFlags[] = { QLatin1StringView("reverse"), QLatin1StringView("widgetcount"),
    QLatin1StringView("nograb"), QLatin1StringView("dograb"), QLatin1StringView("sync") };

// The widest range one argument may name: enough for any project's block of ports, not a sweep of the machine.
constexpr qint64 maxRangeLength = 1024;

template <typename List> bool contains(const List &list, QStringView name)
{
    return std::any_of(std::begin(list), std::end(list), [&](QLatin1StringView item) { return item == name; });
}

const ModeOption *modeOption(QStringView name)
{
    for (const ModeOption &option : modeOptions) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

const Modifier *modifier(QStringView name)
{
    for (const Modifier &item : modifiers) {
        if (item.name == name)
            return &item;
    }
    return nullptr;
}

QString nameOf(Action action)
{
    for (const ModeOption &option : modeOptions) {
        if (option.action == action)
            return option.name;
    }
    return QString();
}

// A Qt option's name without its dashes and "=value", or nothing when `argument` is not one.
std::optional<QStringView> qtOptionName(QStringView argument)
{
    if (!argument.startsWith(u'-') || argument.size() < 2)
        return std::nullopt;
    QStringView name = argument.mid(argument.startsWith(u"--") ? 2 : 1);
    if (const qsizetype equals = name.indexOf(u'='); equals >= 0)
        name = name.left(equals);
    if (contains(qtOptionsWithValue, name) || contains(qtFlags, name) || name == u"qmljsdebugger")
        return name;
    return std::nullopt;
}

// "3000", ":3000", "3000-3005" or ":3000-3005" (each end may carry the colon), appended to `ports` once each.
std::optional<QString> addPorts(QStringView text, QList<qint64> &ports, QSet<qint64> &seen, const QString &mode)
{
    const auto one = [](QStringView part) -> std::optional<qint64> {
        if (part.startsWith(u':'))
            part = part.mid(1);
        if (part.isEmpty() || !part.front().isDigit())
            return std::nullopt;
        return NumberText::parseInteger(part, 1, 65535);
    };
    const QString wrong
        = mode + QStringLiteral(" needs a port number from 1 to 65535, not \"") + text.toString() + QLatin1Char('"');
    const qsizetype dash = text.indexOf(u'-', 1);
    const std::optional<qint64> first = one(dash < 0 ? text : text.left(dash));
    const std::optional<qint64> last = dash < 0 ? first : one(text.mid(dash + 1));
    if (!first || !last)
        return wrong;
    if (*last < *first)
        return mode + QStringLiteral(" needs a range from the lower port to the higher, not \"") + text.toString()
            + QLatin1Char('"');
    if (*last - *first + 1 > maxRangeLength)
        return mode + QStringLiteral(" takes ranges of at most %1 ports, not \"").arg(maxRangeLength) + text.toString()
            + QLatin1Char('"');
    for (qint64 port = *first; port <= *last; ++port) {
        if (!seen.contains(port)) {
            seen.insert(port);
            ports.append(port);
        }
    }
    return std::nullopt;
}

// Reads everything after the program name; nothing when the arguments are Qt's options alone.
std::optional<Parsed> read(const QStringList &arguments)
{
    std::optional<Request> request;
    QSet<qint64> seenPorts;
    QStringList givenModifiers;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const bool looksLikeOption = !optionsEnded && argument.size() > 1 && argument.startsWith(u'-');
        if (!looksLikeOption) {
            if (!request || !modeOption(nameOf(request->action))->takesPorts)
                return UsageError { QStringLiteral("unexpected argument \"") + argument + QLatin1Char('"') };
            if (auto error = addPorts(argument, request->ports, seenPorts, nameOf(request->action)))
                return UsageError { *error };
            continue;
        }
        if (argument == u"--") {
            optionsEnded = true;
            continue;
        }
        // "--stop=3000" as GNU tools take it: the value is the option's first argument.
        const qsizetype equals = argument.indexOf(u'=');
        const QStringView name = equals < 0 ? QStringView(argument) : QStringView(argument).left(equals);
        if (const ModeOption *mode = modeOption(name)) {
            if (request && request->action == mode->action)
                return UsageError { mode->name + QStringLiteral(" is given twice") };
            if (request)
                return UsageError { nameOf(request->action) + QStringLiteral(" and ") + mode->name
                    + QStringLiteral(" cannot be combined") };
            request = Request { mode->action };
            if (equals < 0)
                continue;
            if (!mode->takesPorts)
                return UsageError { mode->name + QStringLiteral(" takes no value") };
            if (auto error = addPorts(QStringView(argument).mid(equals + 1), request->ports, seenPorts, mode->name))
                return UsageError { *error };
        } else if (const Modifier *item = modifier(name)) {
            if (equals >= 0)
                return UsageError { item->name + QStringLiteral(" takes no value") };
            if (givenModifiers.contains(argument))
                return UsageError { argument + QStringLiteral(" is given twice") };
            givenModifiers.append(argument);
        } else if (contains(toolingOptions, name)) {
            return UsageError { name.toString() + QStringLiteral(" needs a directory: ") + name.toString()
                + QStringLiteral(" DIR") };
        } else if (const auto qtName = qtOptionName(argument)) {
            // Qt reads the value of "-style fusion" from the next argument; "-style=fusion" carries its own.
            if (contains(qtOptionsWithValue, *qtName) && equals < 0 && ++i >= arguments.size())
                return UsageError { argument + QStringLiteral(" needs a value") };
        } else {
            return UsageError { QStringLiteral("unknown option \"") + argument + QLatin1Char('"') };
        }
    }
    if (!request) {
        if (givenModifiers.isEmpty())
            return std::nullopt;
        const Modifier *first = modifier(givenModifiers.first());
        return UsageError { first->name + QStringLiteral(" goes with ") + nameOf(first->owner) };
    }
    for (const QString &given : givenModifiers) {
        const Modifier *item = modifier(given);
        if (item->owner != request->action)
            return UsageError { item->name + QStringLiteral(" goes with ") + nameOf(item->owner)
                + QStringLiteral(", not with ") + nameOf(request->action) };
        if (given == u"--all")
            request->all = true;
        else if (given == u"--json")
            request->json = true;
        else
            request->force = true;
    }
    if (request->ports.isEmpty() && request->action != Action::list && modeOption(nameOf(request->action))->takesPorts)
        return UsageError { nameOf(request->action) + QStringLiteral(" needs a port number") };
    return *request;
}

} // namespace

std::optional<TarnwickCommandLine::Parsed> TarnwickCommandLine::parse(const QStringList &arguments)
{
    return read(arguments);
}
