// Renders every kit glyph at the sizes and weights the interface uses, in a light and a dark panel, with
// VantreSymbol on the software scene graph at 2 pixels per point, and exports the application icon set.
// Usage: kit_glyphsheet <sheet.png> <pixels per point> [<icon dir>]
#include "VantreGlyphs.h"
#include "VantreIconExporter.h"
#include "VantreQml.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// The sheet imports VantreUIKit by name only, so in a static build nothing else refers to the
// plugin and the linker could drop it without this line.
Q_IMPORT_QML_PLUGIN(VantreUIKitPlugin)

static const char *sheetQml = R"(
import QtQuick
import VantreUIKit

Row {
    id: sheet
    property var glyphs: []
    property var sizes: [11, 12, 13.5, 20]
    property var weights: [[Font.Normal, "Regular"], [Font.Medium, "Medium"], [Font.DemiBold, "Semibold"]]
    Repeater {
        model: [["#f5f5f7", "#1d1d1f"], ["#1e1e20", "#f2f2f7"]]
        Rectangle {
            id: panel
            required property var modelData
            color: modelData[0]
            width: grid.width + 32
            height: grid.height + 32
            Column {
                id: grid
                x: 16; y: 16
                spacing: 4
                Repeater {
                    model: sheet.sizes.length * sheet.weights.length
                    Row {
                        id: line
                        required property int index
                        property real size: sheet.sizes[Math.floor(index / sheet.weights.length)]
                        property var weight: sheet.weights[index % sheet.weights.length]
                        spacing: 6
                        Text {
                            width: 96; height: 28
                            verticalAlignment: Text.AlignVCenter
                            text: line.size + " " + line.weight[1]
                            color: panel.modelData[1]
                            font.pointSize: 9
                            opacity: 0.6
                        }
                        Text {
                            width: 54; height: 28
                            verticalAlignment: Text.AlignVCenter
                            text: "Port"
                            color: panel.modelData[1]
                            font.pixelSize: line.size
                            font.weight: line.weight[0]
                        }
                        Repeater {
                            model: sheet.glyphs
                            Item {
                                required property string modelData
                                width: 28; height: 28
                                VantreSymbol {
                                    anchors.centerIn: parent
                                    name: parent.modelData
                                    pointSize: line.size
                                    weight: line.weight[0]
                                    color: panel.modelData[1]
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
)";

// Exit status is 2 for a wrong argument count, 1 when the sheet or the icon set cannot be made,
// and 0 otherwise.
int main(int argc, char **argv)
{
    // Qt reads the scale factor while QGuiApplication is constructed, so it has to be set before
    // that. The argument count is not checked yet, hence the guard on argv[2].
    if (argc > 2)
        qputenv("QT_SCALE_FACTOR", argv[2]);
    // A platform chosen by the caller wins; otherwise the sheet is drawn without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // QGuiApplication takes argc by reference and removes the options it knows, such as -platform,
    // so the count is checked after it is built.
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: kit_glyphsheet <sheet.png> <pixels per point> [<icon dir>]\n");
        return 2;
    }

    QQuickView view;
    // Imports are resolved when the sheet is compiled, so the paths must reach the engine before
    // setData.
    VantreQml::addImportPaths(*view.engine());
    QQmlComponent component(view.engine());
    component.setData(sheetQml, QUrl(QStringLiteral("qrc:/glyph_sheet.qml")));
    // The names are set before the bindings first run, so the repeaters start with the full list.
    // Each panel has 4 sizes × 3 weights = 12 rows: index 7 takes size floor(7 / 3) = 2, which is
    // 13.5, and weight 7 % 3 = 1, Medium.
    QObject *root = component.createWithInitialProperties({ { QStringLiteral("glyphs"), VantreGlyphs::names() } });
    auto *item = qobject_cast<QQuickItem *>(root);
    // Null covers both a failed creation and a root that is not a QQuickItem.
    if (!item) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    // An object made by a component has no visual parent, and without one it is not drawn.
    item->setParentItem(view.contentItem());
    view.resize(int(item->width()), int(item->height()));
    view.show();
    // The grab is in device pixels, so the image is the view's size times the scale factor.
    const QImage sheet = view.grabWindow();
    // QImage::save does not create missing folders.
    QDir().mkpath(QFileInfo(QString::fromLocal8Bit(argv[1])).absolutePath());
    if (!sheet.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc < 4)
        return 0;
    QString error;
    if (!VantreIconExporter::exportIconset(QString::fromLocal8Bit(argv[3]), QStringLiteral("network"),
            QColor::fromRgbF(0.14f, 0.6f, 1.0f), QColor::fromRgbF(0.02f, 0.34f, 0.88f), &error)) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    return 0;
}
