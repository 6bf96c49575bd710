/*
 * Reads the session's environment variables and, on GNOME's Wayland session, steers Qt to xcb
 * through QT_QPA_PLATFORM, with chosenHere recording that the value was set here and may be
 * removed again.
 */
#include "VantreSessionPlatform.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QList>

namespace {
bool chosenHere = false;
} // namespace

bool VantreSessionPlatform::isGnomeWayland()
{
    if (qgetenv("XDG_SESSION_TYPE") != QByteArrayLiteral("wayland"))
        return false;
    // A colon-separated list, "ubuntu:GNOME" on Ubuntu.
    const QList<QByteArray> desktops = qgetenv("XDG_CURRENT_DESKTOP").split(':');
    for (const QByteArray &desktop : desktops) {
        if (desktop.compare(QByteArrayLiteral("GNOME"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool VantreSessionPlatform::chooseBeforeApplication()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("DISPLAY") || !isGnomeWayland())
        return false;
    qputenv("QT_QPA_PLATFORM", "xcb");
    chosenHere = true;
    return true;
}

void VantreSessionPlatform::restoreEnvironment()
{
    if (!chosenHere)
        return;
    // Nothing to put back: the variable was unset or empty when chooseBeforeApplication replaced
    // it.
    qunsetenv("QT_QPA_PLATFORM");
    chosenHere = false;
}

bool VantreSessionPlatform::onXWayland()
{
    // platformName() is empty until the application object exists, so an earlier call gives false.
    return QGuiApplication::platformName() == QLatin1String("xcb")
        && qgetenv("XDG_SESSION_TYPE") == QByteArrayLiteral("wayland");
}
