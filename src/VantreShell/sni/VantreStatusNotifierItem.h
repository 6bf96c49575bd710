#pragma once

#include "VantreStatusNotifierItemTypes.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <optional>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;
class VantreStatusNotifierItemAdaptor;
class VantreStatusNotifierItemProperties;

// A StatusNotifierItem of our own on the session bus: service "org.kde.StatusNotifierItem-<pid>-<n>", object
// "/StatusNotifierItem", registered with "org.kde.StatusNotifierWatcher" whenever a watcher owns that name,
// again after the watcher restarts, since panels may start after the application.
//
// Each item opens a bus connection of its own, so several items in one process never compete for the object
// path. The item is "hosted" when a watcher has accepted it and reports a registered host: only then does a
// panel draw it, and until then the owner is expected to show a fallback icon.
//
// Watchers often take their bus name before their object answers (kded loads its module, standalone watchers
// export after claiming the name), so a refused registration is tried again a few times, and again whenever
// the watcher announces a host: a panel that registers late must still find the item.
class VantreStatusNotifierItem : public QObject {
    Q_OBJECT

public:
    static constexpr const char *watcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char *watcherPath = "/StatusNotifierWatcher";
    static constexpr const char *watcherInterface = "org.kde.StatusNotifierWatcher";
    static constexpr const char *itemPath = "/StatusNotifierItem";
    static constexpr const char *itemInterface = "org.kde.StatusNotifierItem";

    // busAddress empty: the session bus named by the environment.
    explicit VantreStatusNotifierItem(const QString &id, const QString &busAddress = {}, QObject *parent = nullptr);
    ~VantreStatusNotifierItem() override;

    QDBusConnection connection() const { return m_connection; }
    QString serviceName() const { return m_serviceName; }
    // False when the bus could not be reached or the name could not be taken.
    bool isExported() const { return m_exported; }
    bool isRegistered() const { return m_registered; }
    bool isHosted() const { return m_hosted; }

    QString id() const { return m_id; }
    QString category() const { return m_category; }
    QString title() const { return m_title; }
    QString status() const { return m_status; }
    QString iconName() const { return m_iconName; }
    QString iconThemePath() const { return m_iconThemePath; }
    QList<VantreSniPixmap> iconPixmaps() const { return m_iconPixmaps; }
    VantreSniToolTip toolTip() const { return m_toolTip; }
    QDBusObjectPath menu() const { return m_menu; }
    QString label() const { return m_label; }
    QString labelGuide() const { return m_labelGuide; }
    // The last acceptable token a host provided (ProvideXdgActivationToken); others are ignored.
    QString activationToken() const { return m_activationToken; }
    // Longest token kept, in UTF-8 bytes.
    static constexpr int maxActivationTokenBytes = 1024;
    // Not empty, at most maxActivationTokenBytes, no control characters.
    static bool isAcceptableActivationToken(const QString &token);

    void setCategory(const QString &category);
    void setTitle(const QString &title);
    void setStatus(const QString &status);
    void setIcon(const QString &iconName, const QString &themePath, const QList<VantreSniPixmap> &pixmaps);
    void setToolTip(const QString &title, const QString &description);
    // The text some hosts draw beside the icon, and the widest text it is expected to take (for their layout).
    void setLabel(const QString &label, const QString &guide);
    void setMenu(const QDBusObjectPath &path);

    // Every property of the item's interface by its D-Bus name, as Properties.GetAll answers: built on the first
    // call after a change and shared by every answer until the next one.
    const QVariantMap &propertyMap() const;

    // Entry points of the adaptor, called when a host invokes the item's methods.
    void handleActivate(int x, int y);
    void handleSecondaryActivate(int x, int y);
    void handleContextMenu(int x, int y);
    void handleScroll(int delta, const QString &orientation);
    void handleActivationToken(const QString &token);

Q_SIGNALS:
    void activateRequested(QPoint position);
    void secondaryActivateRequested(QPoint position);
    void contextMenuRequested(QPoint position);
    void scrollRequested(int delta, Qt::Orientation orientation);
    // Emitted once the first registration attempt has settled, and on every change after that.
    void hostedChanged(bool hosted);
    void registeredChanged(bool registered);

private Q_SLOTS:
    // Connected by name through QDBusConnection::connect, hence slots.
    void hostRegistered();
    void hostUnregistered();
    void itemUnregistered(const QString &service);

private:
    void watcherOwnerChanged(const QString &service, const QString &oldOwner, const QString &newOwner);
    void registerWithWatcher();
    void registrationFinished(QDBusPendingCallWatcher *call, quint64 generation);
    void queryHostRegistered();
    void scheduleRetry();
    void setRegistered(bool registered);
    void setHostPresent(bool present);
    void updateHosted();
    // After any change of what the properties read.
    void propertiesChanged() { m_propertyMap.reset(); }

    QString m_connectionName;
    QDBusConnection m_connection;
    QString m_serviceName;
    VantreStatusNotifierItemAdaptor *m_adaptor = nullptr;
    VantreStatusNotifierItemProperties *m_properties = nullptr;
    mutable std::optional<QVariantMap> m_propertyMap;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_exported = false;
    bool m_registered = false;
    bool m_hostPresent = false;
    bool m_hosted = false;
    bool m_settled = false;
    // Replies from a watcher that has since gone away are ignored by their generation.
    quint64 m_generation = 0;
    bool m_registering = false;
    int m_retries = 0;
    int m_drops = 0;
    QTimer m_retry;

    QString m_id;
    QString m_category = QStringLiteral("ApplicationStatus");
    QString m_title;
    QString m_status = QStringLiteral("Active");
    QString m_iconName;
    QString m_iconThemePath;
    QList<VantreSniPixmap> m_iconPixmaps;
    VantreSniToolTip m_toolTip;
    QDBusObjectPath m_menu { QStringLiteral("/") };
    QString m_label;
    QString m_labelGuide;
    QString m_activationToken;
};
