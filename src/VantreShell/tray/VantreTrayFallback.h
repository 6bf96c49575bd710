#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

class QMenu;
class QSystemTrayIcon;

// The tray icon for sessions without a StatusNotifierWatcher: QSystemTrayIcon on the XEmbed system tray.
//
// The QSystemTrayIcon is made on the first setVisible(true) and kept. Qt decides once per process between its
// own StatusNotifierItem and XEmbed, at the moment the first tray icon is made; made while no watcher exists,
// it always picks XEmbed, so it never competes with our own item.
class VantreTrayFallback : public QObject {
    Q_OBJECT

public:
    explicit VantreTrayFallback(QObject *parent = nullptr);
    ~VantreTrayFallback() override;

    void setIcon(const QIcon &icon);
    void setToolTip(const QString &toolTip);
    // The menu stays owned by the caller.
    void setContextMenu(QMenu *menu);
    void setVisible(bool visible);

    bool isVisible() const;
    bool exists() const { return m_tray != nullptr; }
    QString toolTip() const { return m_toolTip; }
    QSystemTrayIcon *trayIcon() const { return m_tray; }

Q_SIGNALS:
    // A left click (or a middle click) on the icon; the anchor is the bottom centre of the icon when the tray
    // reports its place, else the pointer.
    void activated(QPoint anchor);

private:
    QSystemTrayIcon *m_tray = nullptr;
    QIcon m_icon;
    QString m_toolTip;
    QPointer<QMenu> m_menu;
};
