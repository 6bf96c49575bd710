/*
 * Answers property calls on the item's object from its ready-made map, holding each caller to a
 * rate. A read first passes the interface check, then the allowance, and only then touches the
 * map. When a check fails it has already sent the error, so the slot just returns a value that
 * goes nowhere.
 */
#include "VantreStatusNotifierItemProperties.h"

#include "VantreStatusNotifierItem.h"

#include <QDBusConnection>

VantreStatusNotifierItemProperties::VantreStatusNotifierItemProperties(VantreStatusNotifierItem *item)
    : QDBusAbstractAdaptor(item)
    , m_item(item)
{
    // elapsed() has no meaning before this, and all the allowance times are read from this clock.
    m_clock.start();
}

bool VantreStatusNotifierItemProperties::withinAllowance(const QDBusMessage &message)
{
    const qint64 now = m_clock.elapsed();
    // Callers that have gone quiet (or away) start afresh, so the table holds only the busy ones.
    if (m_allowances.size() > 256) {
        // Ten idle seconds are more than the two it takes to refill from 0 to 64 at 32 a second,
        // so an erased caller loses nothing by starting afresh.
        for (auto it = m_allowances.begin(); it != m_allowances.end();)
            it = now - it->at > 10000 ? m_allowances.erase(it) : std::next(it);
    }
    Allowance &allowance = m_allowances[message.service()];
    // Refill for the time since the last call: 500 ms add 16 answers, 10 ms add 0.32. Fractions
    // are kept, so a drained caller that asks every 10 ms is served on its fourth try, at 1.28.
    allowance.left = std::min(kBurst, allowance.left + double(now - allowance.at) * kPerSecond / 1000.0);
    allowance.at = now;
    if (allowance.left >= 1) {
        allowance.left -= 1;
        return true;
    }
    // Without the delayed mark QtDBus would also send the slot's return value as a second reply to
    // the same call.
    message.setDelayedReply(true);
    m_item->connection().send(message.createErrorReply(
        QDBusError::LimitsExceeded, QStringLiteral("Too many property requests; ask again later")));
    return false;
}

bool VantreStatusNotifierItemProperties::knownInterface(const QString &interfaceName, const QDBusMessage &message) const
{
    if (interfaceName.isEmpty() || interfaceName == QLatin1String(VantreStatusNotifierItem::itemInterface))
        return true;
    message.setDelayedReply(true);
    m_item->connection().send(
        message.createErrorReply(QDBusError::UnknownInterface, QStringLiteral("No such interface: ") + interfaceName));
    return false;
}

QDBusVariant VantreStatusNotifierItemProperties::Get(
    const QString &interfaceName, const QString &name, const QDBusMessage &message)
{
    // The interface is checked first, so a call for a wrong one costs no allowance.
    if (!knownInterface(interfaceName, message) || !withinAllowance(message))
        return {};
    const QVariantMap &properties = m_item->propertyMap();
    const auto it = properties.constFind(name);
    if (it == properties.cend()) {
        message.setDelayedReply(true);
        m_item->connection().send(
            message.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("No such property: ") + name));
        return {};
    }
    return QDBusVariant(*it);
}

QVariantMap VantreStatusNotifierItemProperties::GetAll(const QString &interfaceName, const QDBusMessage &message)
{
    if (!knownInterface(interfaceName, message) || !withinAllowance(message))
        return {};
    return m_item->propertyMap();
}

void VantreStatusNotifierItemProperties::Set(
    const QString &interfaceName, const QString &name, const QDBusVariant &, const QDBusMessage &message)
{
    if (!knownInterface(interfaceName, message))
        return;
    message.setDelayedReply(true);
    m_item->connection().send(
        message.createErrorReply(QDBusError::PropertyReadOnly, QStringLiteral("Property is read-only: ") + name));
}
