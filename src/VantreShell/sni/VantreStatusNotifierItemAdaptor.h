/*
 * Declares the bus face of the tray item, where Q_PROPERTY names and slot names are the wire names
 * that hosts use, so renaming one changes the protocol. Reads go through the lower-case getters
 * and calls through the slots, both ending at the item behind m_item. The signals carry changes
 * the other way and hold no state here. Properties with no content of their own share constant
 * getters.
 */
#pragma once

#include "VantreStatusNotifierItemTypes.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>

class VantreStatusNotifierItem;

// The org.kde.StatusNotifierItem interface as hosts see it, with the Ayatana label extension. Properties read
// the item's current values; hosts learn of changes through the New* signals, not PropertiesChanged.
class VantreStatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(QList<VantreSniPixmap> IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyString)
    Q_PROPERTY(QList<VantreSniPixmap> OverlayIconPixmap READ emptyPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyString)
    Q_PROPERTY(QList<VantreSniPixmap> AttentionIconPixmap READ emptyPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ emptyString)
    Q_PROPERTY(VantreSniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)

public:
    explicit VantreStatusNotifierItemAdaptor(VantreStatusNotifierItem *item);

    QString category() const;
    QString id() const;
    QString title() const;
    QString status() const;
    // Zero is the constant answer: no window is named to the host.
    int windowId() const { return 0; }
    QString iconName() const;
    QString iconThemePath() const;
    QList<VantreSniPixmap> iconPixmap() const;
    // Shared by the overlay and attention names, so hosts that ask for them get a valid empty
    // string instead of an error.
    QString emptyString() const { return {}; }
    QList<VantreSniPixmap> emptyPixmaps() const { return {}; }
    VantreSniToolTip toolTip() const;
    // False tells hosts that a primary click should call Activate rather than open the menu at
    // once.
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const;
    QString label() const;
    QString labelGuide() const;

public Q_SLOTS:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString &orientation);
    void ProvideXdgActivationToken(const QString &token);

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);
    void XAyatanaNewLabel(const QString &label, const QString &guide);

private:
    // Not owned; it is also this adaptor's parent.
    VantreStatusNotifierItem *m_item;
};
