#include "TarnwickToolingModes.h"

#include "TarnwickAppIcon.h"
#include "TarnwickModel.h"
#include "TarnwickPopoverViewFactory.h"
#include "TarnwickPopoverViews.h"
#include "TarnwickSampleData.h"
#include "VantreIconExporter.h"
#include "VantrePreviewRenderer.h"
#include "VantreQml.h"

#include <QColor>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>

namespace {

const QString exportIconOption = QStringLiteral("--export-icon");
const QString renderPreviewOption = QStringLiteral("--render-preview");

// The argument after the first occurrence of option, if there is one.
std::optional<QString> valueAfter(const QStringList &arguments, const QString &option)
{
    const qsizetype at = arguments.indexOf(option);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

void printLine(const QString &text)
{
    const QByteArray line = text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

std::optional<TarnwickToolingModes::Selection> TarnwickToolingModes::select(const QStringList &arguments)
{
    if (const auto directory = valueAfter(arguments, exportIconOption))
        return Selection { Mode::exportIcon, *directory };
    if (const auto directory = valueAfter(arguments, renderPreviewOption))
        return Selection { Mode::renderPreview, *directory };
    return std::nullopt;
}

QString TarnwickToolingModes::lightPreviewPath(const QString &directory)
{
    return directory + QStringLiteral("/tarnwick-light.png");
}

QString TarnwickToolingModes::darkPreviewPath(const QString &directory)
{
    return directory + QStringLiteral("/tarnwick-dark.png");
}

std::optional<int> TarnwickToolingModes::run(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const auto selection = select(arguments);
    if (!selection)
        return std::nullopt;

    // Both modes work without a display; a platform the user chose explicitly is respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (selection->mode == Mode::renderPreview) {
        // Preview images have exactly two pixels per point, whatever the screen says.
        qputenv("QT_SCALE_FACTOR", "2");
        qunsetenv("QT_SCREEN_SCALE_FACTORS");
    }
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    // The application object sees only the program name: the directory argument may look like one of
    // Qt's own options ("-platform", "-reverse") and must not be taken as one.
    char programName[] = "tarnwick";
    char *appArgv[] = { argc > 0 && argv[0] ? argv[0] : programName, nullptr };
    int appArgc = 1;
    QGuiApplication app(appArgc, appArgv);

    return selection->mode == Mode::exportIcon ? exportIcon(selection->directory) : renderPreview(selection->directory);
}

int TarnwickToolingModes::exportIcon(const QString &directory)
{
    QString error;
    if (!VantreIconExporter::exportIconset(directory, TarnwickAppIcon::symbolName(), TarnwickAppIcon::topColor(),
            TarnwickAppIcon::bottomColor(), &error)) {
        printLine(QStringLiteral("tarnwick: could not export the icon set: %1").arg(error));
        return 1;
    }
    return 0;
}

int TarnwickToolingModes::renderPreview(const QString &directory)
{
    TarnwickModel model(TarnwickSampleData::snapshot());

    QQmlEngine engine;
    VantreQml::addImportPaths(engine);
    TarnwickPopoverViewFactory views(engine);
    if (!views.isReady())
        return 1;
    // A fresh view for each image, on the same model.
    const auto makeView = [&] { return views.create(&model); };

    // The dark image is rendered even when the light one failed; the status reports either failure.
    const auto renderScheme = [&](const QString &path, bool isDark) {
        QString error;
        if (VantrePreviewRenderer::render(makeView, path, TarnwickPopoverViews::popoverSize, isDark, &error))
            return true;
        printLine(QStringLiteral("ERROR: ") + error);
        return false;
    };
    const bool light = renderScheme(lightPreviewPath(directory), false);
    const bool dark = renderScheme(darkPreviewPath(directory), true);
    return light && dark ? 0 : 1;
}
