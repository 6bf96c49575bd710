#pragma once

// Helpers for the view tests: a shown window on the offscreen platform holding one QML view of the
// Tarnwick module, item lookup by objectName (popups included), and real clicks and key presses.

#include "PortRecords.h"
#include "TarnwickPortEntry.h"
#include "VantreEnvironment.h"
#include "VantreQml.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QVariantMap>

#include <memory>

namespace ViewsTest {

inline PortEntry entry(qint64 port, qint32 pid, const QString &process, double memoryMB, bool isDev,
    bool isProtected = false, const QString &command = {})
{
    PortEntry e;
    e.port = port;
    e.pid = pid;
    e.process = process;
    e.command = command.isEmpty() ? process : command;
    e.memoryMB = memoryMB;
    e.isDev = isDev;
    e.isProtected = isProtected;
    return e;
}

inline QVariant entryValue(const PortEntry &e)
{
    return QVariant::fromValue(TarnwickPortEntry(e));
}

// One view in a shown window, light scheme, at a fixed width; the height follows the view's own.
class Scene {
public:
    explicit Scene(qreal width = 364)
        : m_width(width)
    {
        VantreQml::addImportPaths(m_engine);
        VantreEnvironment::of(&m_window)->setDark(false);
        m_window.resize(int(width), 200);
    }

    ~Scene()
    {
        // The view goes before the engine and the window it lives in.
        m_root.reset();
    }

    // Loads qrc:/qt/qml/Tarnwick/<file> with the given required properties; false with the errors printed.
    bool load(const QString &file, const QVariantMap &properties)
    {
        QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/") + file));
        QObject *object = component.createWithInitialProperties(properties);
        auto *item = qobject_cast<QQuickItem *>(object);
        if (!item) {
            delete object;
            qWarning().noquote() << component.errorString();
            return false;
        }
        m_root.reset(item);
        item->setParentItem(m_window.contentItem());
        item->setWidth(m_width);
        const auto fitHeight = [this] {
            m_root->setHeight(m_root->implicitHeight());
            m_window.resize(int(m_width), std::max(200, int(std::ceil(m_root->implicitHeight())) + 200));
        };
        QObject::connect(item, &QQuickItem::implicitHeightChanged, item, fitHeight);
        fitHeight();
        m_window.show();
        return QTest::qWaitForWindowExposed(&m_window);
    }

    QQuickWindow &window() { return m_window; }
    QQmlEngine &engine() { return m_engine; }
    QQuickItem *root() const { return m_root.get(); }

    // The first item of that objectName in the view or in the window's popups, or null. Walks the item tree
    // as well as the object tree: a Repeater's items have no QObject parent.
    QQuickItem *find(const QString &name) const
    {
        if (m_root)
            if (QQuickItem *inView = findIn(m_root.get(), name))
                return inView;
        return findIn(m_window.contentItem(), name);
    }

    static QQuickItem *findIn(QQuickItem *item, const QString &name)
    {
        if (item->objectName() == name)
            return item;
        if (auto *child = item->findChild<QQuickItem *>(name))
            return child;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findIn(child, name))
                return found;
        return nullptr;
    }

    QObject *findObject(const QString &name) const
    {
        if (auto *inView = m_root ? m_root->findChild<QObject *>(name) : nullptr)
            return inView;
        return m_window.contentItem()->findChild<QObject *>(name);
    }

    static QPoint centreOf(const QQuickItem *item)
    {
        if (!item)
            qFatal("clicked an item that is not there");
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    void click(const QQuickItem *item, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
        Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(&m_window, button, modifiers, centreOf(item));
    }

    // The pointer moved onto the item's centre.
    void hover(const QQuickItem *item) { QTest::mouseMove(&m_window, centreOf(item)); }

    void clickAt(QPointF scenePoint, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(&m_window, button, Qt::NoModifier, scenePoint.toPoint());
    }

private:
    qreal m_width;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_root;
};

// Whether an item is shown: itself and every ancestor visible with some opacity.
inline bool shown(const QQuickItem *item)
{
    for (const QQuickItem *i = item; i; i = i->parentItem())
        if (!i->isVisible() || i->opacity() <= 0)
            return false;
    return item != nullptr;
}

inline QColor colorOf(const QObject *object, const char *property = "color")
{
    return object->property(property).value<QColor>();
}

// Colours compared as 8-bit #AARRGGBB: what reaches the screen, free of float noise.
inline QString hex(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

} // namespace ViewsTest
