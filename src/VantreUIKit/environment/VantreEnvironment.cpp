#include "VantreEnvironment.h"

#include "VantreDesktopSettings.h"

#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

VantreEnvironment::VantreEnvironment(QObject *attachee)
    : QObject(attachee)
    , m_attachee(attachee)
{
    if (auto *item = qobject_cast<QQuickItem *>(attachee))
        watchItem(item);
    // QObject::setParent() announces itself only to the object, as an event.
    attachee->installEventFilter(this);

    resolveParent();
    // Environments already made below this object inherited from further up; now this one is closer.
    adoptDescendants(attachee);
}

VantreEnvironment::~VantreEnvironment() = default;

VantreEnvironment *VantreEnvironment::qmlAttachedProperties(QObject *object)
{
    return of(object);
}

VantreEnvironment *VantreEnvironment::existing(QObject *object)
{
    if (!object)
        return nullptr;
    return object->findChild<VantreEnvironment *>(QString(), Qt::FindDirectChildrenOnly);
}

VantreEnvironment *VantreEnvironment::of(QObject *object)
{
    if (!object)
        return nullptr;
    if (auto *env = existing(object))
        return env;
    return new VantreEnvironment(object);
}

void VantreEnvironment::watchItem(QQuickItem *item)
{
    connect(item, &QQuickItem::parentChanged, this, &VantreEnvironment::resolveParent);
    connect(item, &QQuickItem::windowChanged, this, &VantreEnvironment::resolveParent);
}

bool VantreEnvironment::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_attachee && event->type() == QEvent::ParentChange)
        resolveParent();
    return QObject::eventFilter(watched, event);
}

namespace {

// QQuickPopup belongs to Qt Quick Templates, whose C++ API is private; its class name and its QML `parent`
// property are all that is needed here.
bool isPopup(const QObject *object)
{
    return object && object->inherits("QQuickPopup");
}

} // namespace

// One step towards the root of the scene: the parent item, the window at the top of an item tree, the QObject
// parent for everything else. Popups (menus, tooltips) show their items in the window's overlay, far from
// where they were declared; their root item steps to the popup instead, and the popup to the item it belongs
// to (its `parent`), so what a popup shows takes the environment of that item.
QObject *VantreEnvironment::nextUp(QObject *object)
{
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        QQuickItem *parentItem = item->parentItem();
        if (isPopup(item->parent()) && (!parentItem || parentItem->inherits("QQuickOverlay")))
            return item->parent();
        if (parentItem)
            return parentItem;
        if (QQuickWindow *window = item->window())
            return window;
    } else if (isPopup(object)) {
        if (auto *owner = qvariant_cast<QQuickItem *>(object->property("parent")))
            return owner;
    }
    return object->parent();
}

void VantreEnvironment::resolveParent()
{
    VantreEnvironment *found = nullptr;
    for (QObject *up = nextUp(m_attachee); up; up = nextUp(up)) {
        if ((found = existing(up)))
            break;
    }
    if (found != m_parent || !m_parent) {
        disconnect(m_parentConnection);
        disconnect(m_parentGoneConnection);
        disconnect(m_desktopConnection);
        m_parent = found;
        if (found) {
            m_parentConnection = connect(found, &VantreEnvironment::changed, this, &VantreEnvironment::recompute);
            m_parentGoneConnection = connect(found, &QObject::destroyed, this, &VantreEnvironment::resolveParent);
        } else {
            m_desktopConnection = connect(VantreDesktopSettings::instance(), &VantreDesktopSettings::changed, this,
                &VantreEnvironment::recompute);
        }
    }
    recompute();
}

void VantreEnvironment::adoptDescendants(QObject *object)
{
    QSet<QObject *> below;
    for (QObject *child : object->children())
        below.insert(child);
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        for (QQuickItem *child : item->childItems())
            below.insert(child);
    } else if (auto *window = qobject_cast<QQuickWindow *>(object)) {
        below.insert(window->contentItem());
    }
    below.remove(this);
    for (QObject *child : std::as_const(below)) {
        if (qobject_cast<VantreEnvironment *>(child))
            continue;
        if (VantreEnvironment *env = existing(child))
            env->resolveParent(); // its own descendants follow it through changed()
        else
            adoptDescendants(child);
    }
}

void VantreEnvironment::setValue(Value v, bool on)
{
    m_set[index(v)] = on;
    recompute();
}

void VantreEnvironment::resetValue(Value v)
{
    m_set[index(v)].reset();
    recompute();
}

void VantreEnvironment::recompute()
{
    std::array<bool, valueCount> next {};
    const VantreDesktopSettings *desktop = m_parent ? nullptr : VantreDesktopSettings::instance();
    for (int i = 0; i < valueCount; ++i) {
        if (m_set[i]) {
            next[i] = *m_set[i];
        } else if (m_parent) {
            next[i] = m_parent->m_effective[i];
        } else {
            switch (Value(i)) {
            case Value::dark:
                next[i] = desktop->dark();
                break;
            case Value::increasedContrast:
                next[i] = desktop->increasedContrast();
                break;
            case Value::reduceMotion:
                next[i] = desktop->reduceMotion();
                break;
            case Value::reduceTransparency:
                next[i] = desktop->reduceTransparency();
                break;
            case Value::previewOpaque:
                next[i] = false;
                break;
            }
        }
    }
    if (next == m_effective)
        return;
    const std::array<bool, valueCount> before = m_effective;
    m_effective = next;
    using Signal = void (VantreEnvironment::*)();
    static constexpr std::array<Signal, valueCount> notifiers = { &VantreEnvironment::darkChanged,
        &VantreEnvironment::increasedContrastChanged, &VantreEnvironment::reduceMotionChanged,
        &VantreEnvironment::reduceTransparencyChanged, &VantreEnvironment::previewOpaqueChanged };
    for (int i = 0; i < valueCount; ++i) {
        if (before[i] != next[i])
            Q_EMIT(this->*notifiers[i])();
    }
    Q_EMIT changed();
}
