#include "TarnwickIdentity.h"

#include <QGuiApplication>

void TarnwickIdentity::apply()
{
    QGuiApplication::setApplicationName(QStringLiteral("tarnwick"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tarnwick"));
    // Autostart entries already written are named tarnwick.desktop; this id must stay.
    QGuiApplication::setDesktopFileName(QStringLiteral("tarnwick"));
}
