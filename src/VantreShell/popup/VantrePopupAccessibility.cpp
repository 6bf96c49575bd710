#include "VantrePopupAccessibility.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace {

QList<QAccessibleInterface *> topLevelInterfaces()
{
    QList<QAccessibleInterface *> list;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (window->type() == Qt::Desktop || window->inherits("QQuickWidgetOffscreenWindow"))
            continue;
        // A hidden popup is not there for the user; hidden ordinary windows stay listed, as Qt lists them.
        if (window->type() == Qt::Popup && !window->isVisible())
            continue;
        QAccessibleInterface *root = window->accessibleRoot();
        if (root && root->object())
            list.append(root);
    }
    return list;
}

class ApplicationAccessible : public QAccessibleApplication {
public:
    int childCount() const override { return int(topLevelInterfaces().size()); }

    QAccessibleInterface *child(int index) const override { return topLevelInterfaces().value(index); }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(topLevelInterfaces().indexOf(const_cast<QAccessibleInterface *>(child)));
    }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (object && object == QCoreApplication::instance())
        return new ApplicationAccessible;
    // A plain QWidget reads as a "filler"; the popup is a window of its own, named by its accessible name.
    if (className == QLatin1String("VantrePopupWindow"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

void VantrePopupAccessibility::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    Q_UNUSED(installed);
    // Something may have asked for the root before the factory was there (the bridge connects as soon as the
    // event loop runs); Qt keeps the first answer, so an older one is dropped for ours to be made instead.
    QObject *application = QCoreApplication::instance();
    if (!application)
        return;
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(application);
    if (root && !dynamic_cast<ApplicationAccessible *>(root))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(root));
}
