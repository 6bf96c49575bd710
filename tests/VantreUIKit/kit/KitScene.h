#pragma once

#include "VantreEnvironment.h"
#include "VantreQml.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

// A QML snippet shown in its own window on the offscreen software backend: the fixture of the kit's tests.
// The snippet is the body of an Item of the given size; the window's environment is set before it loads.
// The window's environment for a scene.
struct KitEnv {
    bool dark = false;
    bool increasedContrast = false;
    bool reduceMotion = false;
    bool reduceTransparency = false;
    bool previewOpaque = false;
};

class KitScene {
public:
    KitScene() { VantreQml::addImportPaths(m_engine); }

    bool load(const QByteArray &body, KitEnv env = {}, QSize size = { 200, 120 })
    {
        VantreEnvironment *windowEnv = VantreEnvironment::of(&m_window);
        windowEnv->setDark(env.dark);
        windowEnv->setIncreasedContrast(env.increasedContrast);
        windowEnv->setReduceMotion(env.reduceMotion);
        windowEnv->setReduceTransparency(env.reduceTransparency);
        windowEnv->setPreviewOpaque(env.previewOpaque);
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport QtQuick.Layouts\nimport VantreUIKit\nItem {\n" + body + "\n}\n",
            QUrl(QStringLiteral("qrc:/kit-scene.qml")));
        m_root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!m_root) {
            qWarning().noquote() << component.errorString();
            return false;
        }
        m_root->setSize(size);
        m_root->setParentItem(m_window.contentItem());
        m_window.resize(size);
        m_window.show();
        return QTest::qWaitForWindowExposed(&m_window);
    }

    QQuickWindow &window() { return m_window; }
    QQuickItem *root() const { return m_root.get(); }
    template <typename T = QQuickItem> T *find(const QString &name) const { return m_root->findChild<T *>(name); }

    // The window's pixels; the image knows its device pixel ratio (grabWindow() leaves it at 1).
    QImage grab()
    {
        QImage image = m_window.grabWindow();
        image.setDevicePixelRatio(qreal(image.width()) / m_window.width());
        return image;
    }

    // The colour of the device pixel that holds the logical point p of the window.
    static QColor pixel(const QImage &image, QPointF p)
    {
        const qreal dpr = image.devicePixelRatio();
        return image.pixelColor(int(p.x() * dpr), int(p.y() * dpr));
    }

    QPoint centreOf(QQuickItem *item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

private:
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_root;
};

// Source-over compositing of a colour onto an opaque one, as the renderer does it.
inline QColor over(const QColor &below, const QColor &above)
{
    const double a = above.alphaF();
    return QColor::fromRgbF(float(above.redF() * a + below.redF() * (1 - a)),
        float(above.greenF() * a + below.greenF() * (1 - a)), float(above.blueF() * a + below.blueF() * (1 - a)), 1.0f);
}

// Whether two opaque colours agree to within `tolerance` of 255 per channel (rounding, premultiplication).
inline bool sameColour(const QColor &a, const QColor &b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

inline QByteArray describe(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha()).toLatin1();
}
