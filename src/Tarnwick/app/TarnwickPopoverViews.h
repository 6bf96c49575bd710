#pragma once

#include <QQmlComponent>
#include <QSizeF>
#include <QUrl>

class QQmlEngine;
class QQuickItem;
class TarnwickModel;

// The popover's root view as the tray and the preview mode both make it: one size, one source, one way of
// reporting a view that cannot be built.
namespace TarnwickPopoverViews {

// The popover's content size in points.
inline constexpr QSizeF popoverSize { 364, 420 };

QUrl popoverViewUrl();

// Compiles the popover view once and makes root items from it, each on a given model. Errors go to stderr,
// one "tarnwick: <error>" line each.
class Factory {
public:
    explicit Factory(QQmlEngine &engine);

    // False, after printing why, when the view does not compile.
    bool isReady();
    // A new root item on `model`, owned by the caller; null, after printing why, when it cannot be made.
    QQuickItem *create(TarnwickModel *model);

private:
    void printErrors() const;

    QQmlComponent m_component;
};

} // namespace TarnwickPopoverViews
