/*
 * Keeps the last free rectangle plasmashell reported for each screen name and refreshes it with
 * asynchronous calls. A lookup starts a new request and returns what earlier replies left in the
 * hash. Replies are handled later from the event loop, so a caller is never held up by the bus.
 */
#include "VantrePlasmaWorkArea.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
const QString service = QStringLiteral("org.kde.plasmashell");
const QString path = QStringLiteral("/StrutManager");
const QString interface = QStringLiteral("org.kde.PlasmaShell.StrutManager");
// An answer later than this is not waited for.
constexpr int replyTimeoutMs = 2000;
} // namespace

VantrePlasmaWorkArea *VantrePlasmaWorkArea::instance()
{
    static auto *area = new VantrePlasmaWorkArea();
    return area;
}

VantrePlasmaWorkArea::VantrePlasmaWorkArea(QObject *parent)
    : QObject(parent)
    , m_connection(QDBusConnection::sessionBus())
{
}

void VantrePlasmaWorkArea::setConnection(const QDBusConnection &connection)
{
    m_connection = connection;
}

// The reply to this refresh cannot arrive before the lookup below, so the first call for a screen
// gives nullopt unless an earlier refresh() was already answered.
std::optional<QRect> VantrePlasmaWorkArea::availableGeometry(const QString &screenName)
{
    refresh(screenName);
    const auto known = m_known.constFind(screenName);
    if (known == m_known.constEnd())
        return std::nullopt;
    return *known;
}

void VantrePlasmaWorkArea::refresh(const QString &screenName)
{
    if (!m_connection.isConnected() || screenName.isEmpty())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("availableScreenRect"));
    call << screenName;
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, replyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, screenName] {
        // Deferred because the watcher is still emitting finished; reply below reads from it too.
        watcher->deleteLater();
        const QDBusPendingReply<QRect> reply = *watcher;
        // No plasmashell (another desktop) or an empty answer: nothing is known.
        if (reply.isError() || !reply.value().isValid())
            return;
        // Replaces the screen's previous rectangle. The early return above leaves that one in
        // place, so a timeout does not erase an earlier answer.
        m_known.insert(screenName, reply.value());
    });
}
