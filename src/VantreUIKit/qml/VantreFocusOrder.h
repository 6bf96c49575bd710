#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// Tab and Backtab follow the order of an item's children, which views that make and reuse delegates (ListView)
// keep in the order they made them, not the order they show them. This puts sibling items back in a given order
// (QQuickItem::stackAfter, which QML cannot call): VantreFocusOrder.arrange([first, second, third]).
class VantreFocusOrder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Restacks the items (QQuickItem values; nulls and items of another parent are skipped) so that each follows
    // the one before it among their common parent's children. Painting follows the same order, so use it for
    // items that do not overlap.
    Q_INVOKABLE void arrange(const QVariantList &items) const;
};
