#include "VantreStatusNotifierItem.h"

#include "VantrePopupPlacement.h"
#include "VantreSessionBus.h"
#include "VantreShellLog.h"
#include "VantreStatusNotifierItemAdaptor.h"
#include "VantreStatusNotifierItemProperties.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QMetaProperty>
#include <QTimer>

#include <algorithm>

namespace {
QAtomicInteger<int> s_itemCounter;
// A watcher that refused the item is asked again after these pauses (doubling from the first), then only when
// it announces a host or a new watcher appears.
constexpr int firstRetryMs = 200;
constexpr int retryLimit = 6;
// How often one watcher may drop the item by itself before it is left alone.
constexpr int dropLimit = 3;
} // namespace

VantreStatusNotifierItem::VantreStatusNotifierItem(const QString &id, const QString &busAddress, QObject *parent)
    : QObject(parent)
    , m_connectionName(QStringLiteral("vantre-sni-%1-%2").arg(QCoreApplication::applicationPid()).arg(++s_itemCounter))
    , m_connection(VantreSessionBus::open(m_connectionName, busAddress))
    , m_id(id)
{
    VantreSniTypes::registerTypes();
    m_serviceName = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                        .arg(QCoreApplication::applicationPid())
                        .arg(m_connectionName.section(QLatin1Char('-'), -1));
    m_adaptor = new VantreStatusNotifierItemAdaptor(this);
    m_properties = new VantreStatusNotifierItemProperties(this);
    m_toolTip.title = id;
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &VantreStatusNotifierItem::registerWithWatcher);

    if (!m_connection.isConnected()) {
        qCInfo(lcVantreShell).noquote() << "status item: no session bus:" << m_connection.lastError().message();
        return;
    }
    m_exported = m_connection.registerObject(QString::fromLatin1(itemPath), this, QDBusConnection::ExportAdaptors)
        && m_connection.registerService(m_serviceName);
    if (!m_exported) {
        qCInfo(lcVantreShell).noquote() << "status item: could not export" << m_serviceName;
        return;
    }

    m_watcher = new QDBusServiceWatcher(
        QString::fromLatin1(watcherService), m_connection, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &VantreStatusNotifierItem::watcherOwnerChanged);
    // The signal connections follow whichever client owns the watcher name at the time.
    m_connection.connect(QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath),
        QString::fromLatin1(watcherInterface), QStringLiteral("StatusNotifierHostRegistered"), this,
        SLOT(hostRegistered()));
    m_connection.connect(QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath),
        QString::fromLatin1(watcherInterface), QStringLiteral("StatusNotifierHostUnregistered"), this,
        SLOT(hostUnregistered()));
    m_connection.connect(QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath),
        QString::fromLatin1(watcherInterface), QStringLiteral("StatusNotifierItemUnregistered"), this,
        SLOT(itemUnregistered(QString)));

    // Registration waits for the event loop, so the owner can set icon, label and tooltip before any host
    // reads them.
    QTimer::singleShot(0, this, &VantreStatusNotifierItem::registerWithWatcher);
}

VantreStatusNotifierItem::~VantreStatusNotifierItem()
{
    if (m_connection.isConnected()) {
        m_connection.unregisterService(m_serviceName);
        m_connection.unregisterObject(QString::fromLatin1(itemPath));
    }
    QDBusConnection::disconnectFromBus(m_connectionName);
}

const QVariantMap &VantreStatusNotifierItem::propertyMap() const
{
    if (!m_propertyMap) {
        // The adaptor's properties are the interface: the map holds what each of them reads now.
        QVariantMap map;
        const QMetaObject *meta = m_adaptor->metaObject();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            map.insert(QString::fromLatin1(property.name()), property.read(m_adaptor));
        }
        m_propertyMap = std::move(map);
    }
    return *m_propertyMap;
}

void VantreStatusNotifierItem::setCategory(const QString &category)
{
    m_category = category;
    propertiesChanged();
}

void VantreStatusNotifierItem::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    propertiesChanged();
    Q_EMIT m_adaptor->NewTitle();
}

void VantreStatusNotifierItem::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    propertiesChanged();
    Q_EMIT m_adaptor->NewStatus(status);
}

void VantreStatusNotifierItem::setIcon(
    const QString &iconName, const QString &themePath, const QList<VantreSniPixmap> &pixmaps)
{
    m_iconName = iconName;
    m_iconThemePath = themePath;
    m_iconPixmaps = pixmaps;
    propertiesChanged();
    Q_EMIT m_adaptor->NewIcon();
}

void VantreStatusNotifierItem::setToolTip(const QString &title, const QString &description)
{
    if (m_toolTip.title == title && m_toolTip.description == description)
        return;
    m_toolTip.title = title;
    m_toolTip.description = description;
    propertiesChanged();
    Q_EMIT m_adaptor->NewToolTip();
}

void VantreStatusNotifierItem::setLabel(const QString &label, const QString &guide)
{
    if (m_label == label && m_labelGuide == guide)
        return;
    m_label = label;
    m_labelGuide = guide;
    propertiesChanged();
    Q_EMIT m_adaptor->XAyatanaNewLabel(label, guide);
}

void VantreStatusNotifierItem::setMenu(const QDBusObjectPath &path)
{
    m_menu = path;
    propertiesChanged();
}

// Any program on the bus may call these; the positions are clamped before anything computes with them.
void VantreStatusNotifierItem::handleActivate(int x, int y)
{
    Q_EMIT activateRequested(VantrePopupPlacement::clamped(x, y));
}

void VantreStatusNotifierItem::handleSecondaryActivate(int x, int y)
{
    Q_EMIT secondaryActivateRequested(VantrePopupPlacement::clamped(x, y));
}

void VantreStatusNotifierItem::handleContextMenu(int x, int y)
{
    Q_EMIT contextMenuRequested(VantrePopupPlacement::clamped(x, y));
}

void VantreStatusNotifierItem::handleScroll(int delta, const QString &orientation)
{
    const bool horizontal = orientation.compare(QLatin1String("horizontal"), Qt::CaseInsensitive) == 0;
    Q_EMIT scrollRequested(delta, horizontal ? Qt::Horizontal : Qt::Vertical);
}

bool VantreStatusNotifierItem::isAcceptableActivationToken(const QString &token)
{
    // Compositors hand out short printable tokens. The token ends up in a Wayland request and in the environment;
    // an oversized one makes the compositor drop the whole connection, which ends the program.
    if (token.isEmpty() || token.toUtf8().size() > maxActivationTokenBytes)
        return false;
    return std::none_of(token.cbegin(), token.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

void VantreStatusNotifierItem::handleActivationToken(const QString &token)
{
    if (isAcceptableActivationToken(token))
        m_activationToken = token;
}

void VantreStatusNotifierItem::watcherOwnerChanged(const QString &, const QString &, const QString &newOwner)
{
    ++m_generation;
    m_registering = false;
    m_retries = 0;
    m_drops = 0;
    m_retry.stop();
    setRegistered(false);
    setHostPresent(false);
    if (newOwner.isEmpty()) {
        updateHosted();
        return;
    }
    // A new watcher, or the old one restarted under a new owner: it knows nothing of us yet.
    registerWithWatcher();
}

void VantreStatusNotifierItem::registerWithWatcher()
{
    if (m_registering)
        return;
    m_registering = true;
    QDBusMessage message
        = QDBusMessage::createMethodCall(QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath),
            QString::fromLatin1(watcherInterface), QStringLiteral("RegisterStatusNotifierItem"));
    message << m_serviceName;
    // Starting a watcher through bus activation would not bring a panel to show it.
    message.setAutoStartService(false);
    const quint64 generation = m_generation;
    auto *call = new QDBusPendingCallWatcher(m_connection.asyncCall(message), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
        [this, generation](QDBusPendingCallWatcher *finished) { registrationFinished(finished, generation); });
}

void VantreStatusNotifierItem::registrationFinished(QDBusPendingCallWatcher *call, quint64 generation)
{
    call->deleteLater();
    if (generation != m_generation)
        return;
    m_registering = false;
    if (call->isError()) {
        qCInfo(lcVantreShell).noquote() << "status item: the watcher refused" << m_serviceName << "-"
                                        << call->error().message();
        setRegistered(false);
        updateHosted();
        // No watcher at all: its arrival starts a new round.
        const QDBusError::ErrorType error = call->error().type();
        if (error != QDBusError::ServiceUnknown)
            scheduleRetry();
        return;
    }
    m_retries = 0;
    setRegistered(true);
    queryHostRegistered();
}

void VantreStatusNotifierItem::scheduleRetry()
{
    if (m_retries >= retryLimit)
        return;
    m_retry.start(firstRetryMs << m_retries);
    ++m_retries;
}

void VantreStatusNotifierItem::queryHostRegistered()
{
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(watcherService),
        QString::fromLatin1(watcherPath), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << QString::fromLatin1(watcherInterface) << QStringLiteral("IsStatusNotifierHostRegistered");
    message.setAutoStartService(false);
    const quint64 generation = m_generation;
    auto *call = new QDBusPendingCallWatcher(m_connection.asyncCall(message), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        if (generation != m_generation)
            return;
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        // A watcher without the property is trusted to have a host: it accepted the item, and Plasma-era
        // watchers always run beside one.
        setHostPresent(reply.isError() || reply.value().variant().toBool());
        updateHosted();
    });
}

void VantreStatusNotifierItem::hostRegistered()
{
    setHostPresent(true);
    if (!m_registered) {
        // A watcher that turned us away before may take us now; the host wants items to show.
        m_retries = 0;
        m_retry.stop();
        registerWithWatcher();
        return;
    }
    updateHosted();
}

void VantreStatusNotifierItem::itemUnregistered(const QString &service)
{
    // Watchers name an item by its service, its unique bus name, or either with the object path after it.
    const QString name = service.section(QLatin1Char('/'), 0, 0);
    if (!m_registered || (name != m_serviceName && name != m_connection.baseService()))
        return;
    // We are still here, so the watcher dropped us by itself: GNOME's extension does when its proxy for an item
    // fails to set up (an item that registers while the shell is still starting). Registering again shows the
    // icon again; a watcher that keeps dropping us is left alone after a few rounds.
    setRegistered(false);
    updateHosted();
    if (m_drops >= dropLimit)
        return;
    ++m_drops;
    m_retry.start(firstRetryMs);
}

void VantreStatusNotifierItem::hostUnregistered()
{
    // Another host may still be there; the watcher knows.
    if (m_registered)
        queryHostRegistered();
}

void VantreStatusNotifierItem::setRegistered(bool registered)
{
    if (m_registered == registered)
        return;
    m_registered = registered;
    Q_EMIT registeredChanged(registered);
}

void VantreStatusNotifierItem::setHostPresent(bool present)
{
    m_hostPresent = present;
}

void VantreStatusNotifierItem::updateHosted()
{
    const bool hosted = m_registered && m_hostPresent;
    if (m_settled && hosted == m_hosted)
        return;
    m_settled = true;
    m_hosted = hosted;
    qCInfo(lcVantreShell) << "status item:" << (hosted ? "shown by a host" : "not hosted");
    Q_EMIT hostedChanged(hosted);
}
