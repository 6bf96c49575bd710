#pragma once

#include <QQmlComponent>

class QQmlEngine;
class QQuickItem;
class TarnwickModel;

// Compiles the popover view (TarnwickPopoverViews::popoverViewUrl) once and makes root items from it, each on
// a given model. Errors go to stderr, one "tarnwick: <error>" line each.
class TarnwickPopoverViewFactory {
public:
    explicit TarnwickPopoverViewFactory(QQmlEngine &engine);

    // False, after printing why, when the view does not compile.
    bool isReady();
    // A new root item on `model`, owned by the caller; null, after printing why, when it cannot be made.
    QQuickItem *create(TarnwickModel *model);

private:
    void printErrors() const;

    QQmlComponent m_component;
};
