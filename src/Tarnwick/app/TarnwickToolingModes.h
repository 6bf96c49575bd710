#pragma once

// The two one-shot command-line modes: writing the application icon set and rendering the popover
// with sample data into a light and a dark PNG image.
//
// The program entry calls this before anything else, with the untouched argument vector:
//
//     std::optional<int> TarnwickToolingModes::run(int argc, char **argv);
//
//     if (const auto status = TarnwickToolingModes::run(argc, argv))
//         return *status;
//     // ... otherwise start the tray application
//
// run() returns std::nullopt when no mode applies, without creating any application object or
// touching the environment. When a mode applies it creates its own QGuiApplication (offscreen
// unless the user chose a platform, never a tray item), does the work and returns the exit status.

#include "TarnwickToolingModesTypes.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace TarnwickToolingModes {

// Chooses the mode from the whole argument list (program path first). Options match whole arguments
// exactly and case-sensitively; the argument after the first "--export-icon" wins, whatever it is,
// else the one after the first "--render-preview". An option that is the last argument is ignored.
std::optional<Selection> select(const QStringList &arguments);

// The two output paths of the preview mode: the directory and the file name joined as plain text,
// so "out/" gives "out//tarnwick-light.png".
QString lightPreviewPath(const QString &directory);
QString darkPreviewPath(const QString &directory);

// Runs the selected mode if there is one; see the top of this file.
std::optional<int> run(int argc, char **argv);

// The modes themselves, for callers that already own a QGuiApplication. Both return an exit status:
// 0 on success; non-zero after printing a message on stderr when something could not be written.
int exportIcon(const QString &directory);
int renderPreview(const QString &directory);

} // namespace TarnwickToolingModes
