#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QRect>
#include <QString>

#include <optional>

// The part of each screen that Plasma's panels leave free. On Wayland no client learns a work area from the
// compositor, and a popup placed from the point of a click on a panel would cover the panel; plasmashell tells
// anyone on the session bus (its StrutManager), so the answer is asked for ahead of need, without waiting, and
// kept until the next one comes.
class VantrePlasmaWorkArea : public QObject {
    Q_OBJECT

public:
    static VantrePlasmaWorkArea *instance();

    // The bus plasmashell is on; the status item's own.
    void setConnection(const QDBusConnection &connection);
    // The last answer for the screen named screenName, if any. Asks again in the background each time, so a
    // panel that moved is known by the next showing.
    std::optional<QRect> availableGeometry(const QString &screenName);
    // Asks now for the screen, so that the first showing finds an answer.
    void refresh(const QString &screenName);

private:
    explicit VantrePlasmaWorkArea(QObject *parent = nullptr);

    QDBusConnection m_connection;
    QHash<QString, QRect> m_known;
};
