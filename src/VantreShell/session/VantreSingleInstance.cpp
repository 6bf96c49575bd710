#include "VantreSingleInstance.h"

#include "VantreSessionBus.h"
#include "VantreSingleInstanceAdaptor.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>

namespace {
QAtomicInteger<int> s_instanceCounter;
} // namespace

VantreSingleInstance::VantreSingleInstance(const QString &serviceName, const QString &busAddress, QObject *parent)
    : QObject(parent)
    , m_serviceName(serviceName)
    // A connection of its own: a shared one could already own the name and make every claim look won.
    , m_connectionName(QStringLiteral("vantre-single-instance-%1").arg(++s_instanceCounter))
    , m_connection(VantreSessionBus::open(m_connectionName, busAddress))
{
    new VantreSingleInstanceAdaptor(this);
}

VantreSingleInstance::~VantreSingleInstance()
{
    if (m_connection.isConnected()) {
        if (m_role == Role::Primary)
            m_connection.unregisterService(m_serviceName);
        if (m_objectRegistered)
            m_connection.unregisterObject(objectPathFor(m_serviceName));
    }
    QDBusConnection::disconnectFromBus(m_connectionName);
}

QString VantreSingleInstance::objectPathFor(const QString &serviceName)
{
    QString path = QLatin1Char('/') + serviceName;
    path.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

VantreSingleInstance::Role VantreSingleInstance::claim()
{
    if (!m_connection.isConnected() || !m_connection.interface())
        return m_role = Role::Unavailable;

    // The object goes up first, so an activation that arrives the moment the name is ours finds it.
    if (!m_objectRegistered)
        m_objectRegistered
            = m_connection.registerObject(objectPathFor(m_serviceName), this, QDBusConnection::ExportAdaptors);

    if (takeName(QDBusConnectionInterface::DontQueueService) == Role::Primary)
        return m_role;
    if (activateOwner())
        return m_role = Role::Secondary;
    // The owner did not answer in time, or quit meanwhile and left the name free: either way it is ours now,
    // unless the owner refuses to be replaced.
    return takeName(QDBusConnectionInterface::ReplaceExistingService);
}

VantreSingleInstance::Role VantreSingleInstance::takeName(QDBusConnectionInterface::ServiceQueueOptions options)
{
    // Owners allow replacement, so a later start can take the name from one that hangs.
    const auto reply
        = m_connection.interface()->registerService(m_serviceName, options, QDBusConnectionInterface::AllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return m_role = Role::Unavailable;
    connect(m_connection.interface(), &QDBusConnectionInterface::serviceUnregistered, this,
        &VantreSingleInstance::serviceUnregistered, Qt::UniqueConnection);
    return m_role = Role::Primary;
}

void VantreSingleInstance::serviceUnregistered(const QString &serviceName)
{
    if (serviceName != m_serviceName || m_role != Role::Primary)
        return;
    m_role = Role::Unavailable;
    Q_EMIT nameLost();
}

bool VantreSingleInstance::activateOwner()
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_serviceName, objectPathFor(m_serviceName),
        QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
    QVariantMap platformData;
    // A launcher's activation token lets the running instance raise its window on Wayland.
    const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    if (!token.isEmpty())
        platformData.insert(QStringLiteral("activation-token"), QString::fromUtf8(token));
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
    if (!startupId.isEmpty())
        platformData.insert(QStringLiteral("desktop-startup-id"), QString::fromUtf8(startupId));
    message << platformData;
    message.setAutoStartService(false);
    const QDBusMessage reply = m_connection.call(message, QDBus::Block, int(activateTimeout.count()));
    return reply.type() == QDBusMessage::ReplyMessage;
}

void VantreSingleInstance::handleActivate(const QVariantMap &platformData)
{
    // Deferred, so the caller gets its reply before whatever the activation opens.
    QTimer::singleShot(0, this, [this, platformData] { Q_EMIT activationRequested(platformData); });
}
