/*
 * Registers the resource import root, needed before an engine loads those modules.
 */
#include "VantreQml.h"

#include <QQmlEngine>

void VantreQml::addImportPaths(QQmlEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}
