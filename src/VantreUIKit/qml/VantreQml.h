#pragma once

// Failure in the kit: a function that can fail returns false and writes the reason to its QString *errorText
// (when not null), the Qt convention; nothing throws, an empty or unset result never stands for a failure.

class QQmlEngine;

// The kit and the application compile their QML modules into the binary under qrc:/qt/qml.
// Every engine that loads them (app, preview renderer, tests) adds that root to its import path.
namespace VantreQml {
void addImportPaths(QQmlEngine &engine);
}
