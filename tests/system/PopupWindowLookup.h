#pragma once

// Where the built program's popup window is on the X server, asked of xdotool.

#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace SystemTest {

// Runs a program on the test's display and returns what it printed.
using Runner = std::function<QString(const QString &program, const QStringList &args)>;

// The popup: the only visible window of tarnwick's at least as wide as the popover's 364 points (a tray icon is
// tiny; over a compositor the window also holds the shadow's margin).
inline std::optional<QRect> popupGeometry(const Runner &run)
{
    using namespace Qt::StringLiterals;
    const QStringList ids = run(u"xdotool"_s, { u"search"_s, u"--onlyvisible"_s, u"--class"_s, u"tarnwick"_s })
                                .split(u'\n', Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        QMap<QString, int> values;
        const QStringList lines = run(u"xdotool"_s, { u"getwindowgeometry"_s, u"--shell"_s, id }).split(u'\n');
        for (const QString &line : lines) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0)
                values.insert(line.left(eq), line.mid(eq + 1).toInt());
        }
        if (values.value(u"WIDTH"_s) >= 364)
            return QRect(
                values.value(u"X"_s), values.value(u"Y"_s), values.value(u"WIDTH"_s), values.value(u"HEIGHT"_s));
    }
    return std::nullopt;
}

} // namespace SystemTest
