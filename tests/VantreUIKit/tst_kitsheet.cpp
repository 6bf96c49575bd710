// Renders the kit sheet in light and dark, standard and increased contrast, at 2 pixels per point, to PNG
// files, so the components can be looked at side by side. Usage: kit_kitsheet <sheet.qml> <output dir>
#include "VantreEnvironment.h"
#include "VantreQml.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(VantreUIKitPlugin)

namespace {

QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_SCALE_FACTOR", "2");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <sheet.qml> <output dir>\n", argv[0]);
        return 2;
    }
    const QString sheet = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(out.path());

    QPointingDevice *touchscreen = QTest::createTouchDevice();
    QQmlEngine engine;
    VantreQml::addImportPaths(engine);
    QQmlComponent component(&engine, QUrl::fromLocalFile(sheet));
    int failures = 0;
    for (const bool dark : { false, true }) {
        for (const bool contrast : { false, true }) {
            QQuickWindow window;
            VantreEnvironment::of(&window)->setDark(dark);
            VantreEnvironment::of(&window)->setIncreasedContrast(contrast);
            VantreEnvironment::of(&window)->setReduceMotion(true); // pressed looks without waiting for easing
            window.setColor(Qt::transparent);
            std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
            if (!root) {
                std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
                return 1;
            }
            root->setParentItem(window.contentItem());
            window.resize(int(root->width()), int(root->height()));
            window.show();
            if (!QTest::qWaitForWindowExposed(&window))
                std::fprintf(stderr, "window not exposed\n");
            // Three states at once: one button held with the keyboard, one with a finger, one under the pointer.
            if (auto *press = root->findChild<QQuickItem *>(QStringLiteral("pressMe"))) {
                press->forceActiveFocus(Qt::TabFocusReason);
                QTest::keyPress(&window, Qt::Key_Space);
            }
            if (auto *press = root->findChild<QQuickItem *>(QStringLiteral("pressMeToo")))
                QTest::touchEvent(&window, touchscreen).press(0, centreOf(press));
            if (auto *hover = root->findChild<QQuickItem *>(QStringLiteral("hoverMe"))) {
                QTest::mouseMove(&window, QPoint(1, 1)); // the pointer must move within this window
                QTest::mouseMove(&window, centreOf(hover));
            }
            QTest::qWait(700); // the hovered button's tooltip appears after its delay

            const QImage image = window.grabWindow();
            const QString file = out.filePath(QStringLiteral("kit-%1%2.png")
                                                  .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                      contrast ? QStringLiteral("-contrast") : QString()));
            if (image.isNull() || !image.save(file)) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(file));
                ++failures;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
