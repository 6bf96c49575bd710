#include "TarnwickDisplayCheck.h"
#include "TarnwickDisplayGuard.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

void refuse(const QString &reason)
{
    QString line = QStringLiteral("tarnwick: No display to show the tray on");
    if (!reason.isEmpty())
        line += QStringLiteral(" (") + reason + u')';
    line += QStringLiteral("; for the command line see tarnwick --help\n");
    const QByteArray bytes = line.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// The platforms Qt tries in turn: the -platform option's, else QT_QPA_PLATFORM's, separated by ';'.
QStringList platformsAsked(int argc, char **argv)
{
    QString asked = qEnvironmentVariable("QT_QPA_PLATFORM");
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (std::strcmp(argument, "-platform") == 0 || std::strcmp(argument, "--platform") == 0) {
            if (i + 1 < argc)
                asked = QString::fromLocal8Bit(argv[i + 1]);
        } else if (std::strncmp(argument, "-platform=", 10) == 0) {
            asked = QString::fromLocal8Bit(argument + 10);
        } else if (std::strncmp(argument, "--platform=", 11) == 0) {
            asked = QString::fromLocal8Bit(argument + 11);
        }
    }
    QStringList platforms;
    for (const QString &part : asked.split(u';', Qt::SkipEmptyParts))
        platforms.append(part.section(u':', 0, 0).trimmed());
    return platforms;
}

// Whether `platform` could come up: one that draws to a display needs the display's variable; any other
// (offscreen, vnc, eglfs) is left to Qt.
bool mayCome(const QString &platform)
{
    if (platform == u"xcb")
        return !qEnvironmentVariableIsEmpty("DISPLAY");
    if (platform.startsWith(u"wayland"))
        return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    return true;
}

QtMessageHandler previousHandler = nullptr;
QStringList platformWarnings;

void guardHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool fromPlatform = context.category && std::strncmp(context.category, "qt.qpa", 6) == 0;
    if (type == QtFatalMsg) {
        refuse(platformWarnings.value(0));
        std::_Exit(TarnwickDisplayCheck::kExitNoDisplay);
    }
    // Qt says why a plugin failed before it gives up: the first reason goes into the one line above, and all of
    // them are passed on when a plugin comes up after all.
    if (fromPlatform) {
        platformWarnings.append(message);
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

std::optional<int> TarnwickDisplayCheck::refuseWithoutDisplay(int argc, char **argv)
{
    QStringList platforms = platformsAsked(argc, argv);
    // Qt's default on this system is xcb, and Wayland where the session says so.
    if (platforms.isEmpty())
        platforms = { QStringLiteral("xcb"), QStringLiteral("wayland") };
    for (const QString &platform : std::as_const(platforms)) {
        if (mayCome(platform))
            return std::nullopt;
    }
    refuse(QString());
    return kExitNoDisplay;
}

TarnwickDisplayGuard::TarnwickDisplayGuard()
{
    platformWarnings.clear();
    previousHandler = qInstallMessageHandler(guardHandler);
}

TarnwickDisplayGuard::~TarnwickDisplayGuard()
{
    qInstallMessageHandler(previousHandler);
    for (const QString &warning : std::as_const(platformWarnings))
        qWarning("%s", qPrintable(warning));
    platformWarnings.clear();
}
