// tarnwick-icon-theme <dir>: writes the application icon into the icon theme directory <dir> (the build
// installs it as share/icons/hicolor): every fixed size as a PNG and the scalable SVG, from the same
// drawing as the icon-set mode. A build tool; not installed.
#include "TarnwickAppIcon.h"
#include "VantreIconExporter.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarnwick-icon-theme <dir>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);
    QString error;
    if (!VantreIconExporter::exportIconTheme(QString::fromLocal8Bit(argv[1]), QStringLiteral("tarnwick"),
            TarnwickAppIcon::symbolName(), TarnwickAppIcon::topColor(), TarnwickAppIcon::bottomColor(), &error)) {
        std::fprintf(stderr, "tarnwick-icon-theme: %s\n", error.toUtf8().constData());
        return 1;
    }
    return 0;
}
