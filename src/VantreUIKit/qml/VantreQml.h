#pragma once

class QQmlEngine;

// The kit and the application compile their QML modules into the binary under qrc:/qt/qml.
// Every engine that loads them (app, preview renderer, tests) adds that root to its import path.
namespace VantreQml {
void addImportPaths(QQmlEngine &engine);
}
