/*
 * Restacks sibling items in list order; a value that holds no item leaves the previous anchor in
 * place.
 */
#include "VantreFocusOrder.h"

#include <QQuickItem>

void VantreFocusOrder::arrange(const QVariantList &items) const
{
    QQuickItem *previous = nullptr;
    for (const QVariant &value : items) {
        auto *item = value.value<QQuickItem *>();
        if (!item)
            continue;
        if (previous && previous->parentItem() == item->parentItem())
            item->stackAfter(previous);
        previous = item;
    }
}
