#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QVariantMap>

class VantreStatusNotifierItem;

// org.freedesktop.DBus.Properties for the item's object, answered from the property map that the item
// builds once per change. Qt's own answer reads and marshals every property through the meta-object on
// each call; a peer that asks thousands of times in a row then holds the event loop, and every other
// peer behind it, for as long as that takes, and piles up the replies. An adaptor of this interface
// takes the calls before Qt's built-in handler does.
//
// A whole answer is tens of kilobytes (the icon at every size), so a peer that asks far faster than any host
// would (thousands of calls in flight) gets a short LimitsExceeded error beyond its allowance instead: its
// answers would otherwise queue up in this process, hundreds of megabytes, ahead of every other peer's.
class VantreStatusNotifierItemProperties : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.Properties")
    // Qt's introspection describes the standard interface already; a second copy would repeat it.
    Q_CLASSINFO("D-Bus Introspection", "")

public:
    explicit VantreStatusNotifierItemProperties(VantreStatusNotifierItem *item);

public Q_SLOTS:
    QDBusVariant Get(const QString &interfaceName, const QString &name, const QDBusMessage &message);
    QVariantMap GetAll(const QString &interfaceName, const QDBusMessage &message);
    void Set(const QString &interfaceName, const QString &name, const QDBusVariant &value, const QDBusMessage &message);

private:
    // False, with the error sent, unless `interfaceName` is the item's (or empty, which the standard allows).
    bool knownInterface(const QString &interfaceName, const QDBusMessage &message) const;
    // False, with the error sent, when the caller has used up its allowance of answers.
    bool withinAllowance(const QDBusMessage &message);

    // Each caller's allowance: up to kBurst answers at once, refilled at kPerSecond.
    static constexpr double kBurst = 64;
    static constexpr double kPerSecond = 32;
    struct Allowance {
        double left = kBurst;
        qint64 at = 0; // ms on m_clock
    };
    QHash<QString, Allowance> m_allowances; // by unique bus name
    QElapsedTimer m_clock;

    VantreStatusNotifierItem *m_item;
};
