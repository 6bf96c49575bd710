#pragma once

// Failure in the shell: a function that can fail returns false and writes the reason to its QString *errorText
// (when not null), the Qt convention; nothing throws, an empty or unset result never stands for a failure.

#include "VantreDBusMenu.h"
#include "VantreMenuItem.h"
#include "VantrePopoverHostOptions.h"
#include "VantrePopupWindow.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QQuickItem;
class VantreStatusNotifierItem;
class VantreTrayFallback;

// The tray shell: one status item with a symbol and an optional short title, and one popup hosting a QML item,
// opened and closed from the item.
//
// The item is our own StatusNotifierItem while a watcher with a host shows it, and a QSystemTrayIcon (XEmbed)
// while none does; the host moves between them as watchers come and go. Panels that draw text beside icons
// show the title as the item's label; every panel shows the accessibility label and the title in the tooltip.
class VantrePopoverHost : public QObject {
    Q_OBJECT

public:
    // Activations within this many milliseconds after the user left the popup are the click that made them leave
    // it (hosts that let the click through report it after the popup lost activation).
    static constexpr qint64 reopenGuardMs = 400;
    // How long after a panel takes the item its colour is read for the icon's ink.
    static constexpr int panelCheckDelayMs = 1500;

    // title: shown unchanged beside the symbol when present, even when empty; absent: the symbol alone.
    // content: the QML item to host; the host takes ownership. onOpen runs each time the popup is about to show.
    VantrePopoverHost(const std::optional<QString> &title, const QString &symbolName, const QString &accessibilityLabel,
        const QSizeF &size, QQuickItem *content, std::function<void()> onOpen = {},
        const VantrePopoverHostOptions &options = {}, QObject *parent = nullptr);
    ~VantrePopoverHost() override;

    VantreStatusNotifierItem *statusItem() const { return m_item; }
    VantrePopupWindow *popover() const { return m_popup; }
    VantreTrayFallback *fallback() const { return m_fallback; }
    VantreDBusMenu *menu() const { return m_menu; }
    QMenu *contextMenu() const { return m_contextMenu.get(); }

    // The text beside the symbol as the button shows it (setTitle's leading space included); empty when the
    // symbol stands alone.
    QString buttonTitle() const { return m_buttonTitle; }
    // True when the title leads after the image; false for the image alone.
    bool showsTitle() const { return m_showsTitle; }
    QString symbolName() const { return m_symbolName; }
    QString accessibilityLabel() const { return m_accessibilityLabel; }

    // Safe from any thread; the change happens later on the host's thread. Present and not empty: one space and
    // the text; absent or empty: the symbol alone.
    void setTitle(const std::optional<QString> &text);
    // The entries of the item's menu (dbusmenu for panels, a QMenu for the fallback and context-menu requests).
    void setMenuItems(const QList<VantreMenuItem> &items);

    // Opens the popup below the last place the item was clicked or its menu opened, else below the pointer.
    void show();
    void close();
    // The item's click action: closes a shown popup, otherwise opens it below the anchor.
    void toggle(const QPoint &anchor);
    bool isShown() const;

Q_SIGNALS:
    // The popup is on screen and has the keyboard; content can now put the focus where it wants it.
    void popoverDidShow();
    void popoverDidClose();
    void titleChanged();

private:
    void applyTitle(const std::optional<QString> &text);
    void publishTitle();
    void updateIcon();
    void itemActivated(const QPoint &nativeHint);
    void showContextMenu(const QPoint &nativeHint);
    void hostedChanged(bool hosted);
    void showAt(const QPoint &anchor);
    void popupClosed();

    std::function<void()> m_onOpen;
    QString m_symbolName;
    QString m_accessibilityLabel;
    QString m_appId;
    QString m_buttonTitle;
    bool m_showsTitle = false;
    bool m_fallbackWanted = false;
    std::optional<bool> m_iconDarkPanel;
    std::optional<QPoint> m_lastAnchor;

    VantreStatusNotifierItem *m_item = nullptr;
    VantreDBusMenu *m_menu = nullptr;
    VantreTrayFallback *m_fallback = nullptr;
    VantrePopupWindow *m_popup = nullptr;
    std::unique_ptr<QMenu> m_contextMenu;
    QTimer m_panelCheck;
};
