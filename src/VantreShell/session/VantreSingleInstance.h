#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>

// One running instance per session. The first instance owns a well-known name on the session bus and serves
// org.freedesktop.Application at the matching object path ("org.example.App" -> "/org/example/App"); a later
// start finds the name taken, calls Activate on its owner and is expected to exit.
//
// An owner that does not answer within activateTimeout is taken to be stuck (a frozen or dying process): the
// later start takes the name over, which owners allow, and the old owner is told through nameLost().
class VantreSingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        // This process owns the name; activations arrive as activationRequested().
        Primary,
        // Another process owns the name and accepted the activation.
        Secondary,
        // No session bus, or an owner that neither answers nor lets the name go: this process carries on alone.
        Unavailable,
    };

    // How long an owner has to answer Activate before the name is taken from it.
    static constexpr std::chrono::milliseconds activateTimeout { 2000 };

    // busAddress empty: the session bus of the environment.
    explicit VantreSingleInstance(
        const QString &serviceName, const QString &busAddress = {}, QObject *parent = nullptr);
    ~VantreSingleInstance() override;

    static QString objectPathFor(const QString &serviceName);

    // Takes the name, or activates the process that has it. Blocks for at most activateTimeout (and the bus's
    // own replies) on a stuck owner.
    Role claim();
    Role role() const { return m_role; }
    QString serviceName() const { return m_serviceName; }

    // Called by the adaptor.
    void handleActivate(const QVariantMap &platformData);

Q_SIGNALS:
    void activationRequested(const QVariantMap &platformData);
    // A later start took the name from this process, which did not answer in time; it should end.
    void nameLost();

private:
    bool activateOwner();
    Role takeName(QDBusConnectionInterface::ServiceQueueOptions options);
    void serviceUnregistered(const QString &serviceName);

    QString m_serviceName;
    QString m_connectionName;
    QDBusConnection m_connection;
    Role m_role = Role::Unavailable;
    bool m_objectRegistered = false;
};
