// A StatusNotifierWatcher for tests: owns org.kde.StatusNotifierWatcher on the bus given with --bus (else the
// session bus), keeps the registered items and hosts, drops those whose bus name goes away, and prints one line
// per event on stdout ("ready", "item <service>", "item-gone <service>", "host <service>").
// --host: count a host as registered from the start, as a panel would be.
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QSocketNotifier>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
// Read end [0] feeds the event loop, write end [1] belongs to the signal handler. It sits at file
// scope because a handler passed to std::signal cannot capture anything.
int s_signalPipe[2];

void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    // Stdout is fully buffered when it is a pipe, so without the flush a parent waiting for
    // "ready" would see nothing until exit.
    std::fflush(stdout);
}
} // namespace

// QDBusContext supplies message() and sendErrorReply(), which mean something only while a D-Bus
// call is being handled, so the Register slots are not for direct C++ calls.
class Watcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    Watcher(QDBusConnection connection, bool withHost)
        : m_connection(connection)
        , m_names(QString(), connection, QDBusServiceWatcher::WatchForUnregistration)
    {
        // This name is not handed to m_names and needs no owner on the bus; it just makes
        // hostRegistered() true from the start.
        if (withHost)
            m_hosts.append(QStringLiteral("org.kde.StatusNotifierHost-test"));
        connect(&m_names, &QDBusServiceWatcher::serviceUnregistered, this, &Watcher::nameGone);
    }

    QStringList items() const { return m_items; }
    bool hostRegistered() const { return !m_hosts.isEmpty(); }
    int protocolVersion() const { return 0; }

public Q_SLOTS:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString &service)
    {
        // A path alone means "this object on the caller's connection".
        const QString name = service.startsWith(QLatin1Char('/')) ? message().service() : service;
        // The service watcher reports only the loss of an owner. A name without one would never
        // trigger nameGone() and would stay in the list. For a call from ":1.7" with a bare path,
        // the name checked and stored is ":1.7".
        if (!m_connection.interface()->isServiceRegistered(name)) {
            sendErrorReply(QDBusError::ServiceUnknown, name);
            return;
        }
        // Registering twice succeeds quietly: no second event line, signal or list entry.
        if (m_items.contains(name))
            return;
        // The list changes before the signal goes out, so a client that reads the property in
        // response already finds the item.
        m_items.append(name);
        m_names.addWatchedService(name);
        say(QStringLiteral("item ") + name);
        Q_EMIT StatusNotifierItemRegistered(name);
    }

    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString &service)
    {
        // Unlike an item, a host is taken by the name it gives, with no path form and no check for
        // an owner.
        if (m_hosts.contains(service))
            return;
        m_hosts.append(service);
        m_names.addWatchedService(service);
        say(QStringLiteral("host ") + service);
        Q_EMIT StatusNotifierHostRegistered();
    }

Q_SIGNALS:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString &service);
    Q_SCRIPTABLE void StatusNotifierItemUnregistered(const QString &service);
    Q_SCRIPTABLE void StatusNotifierHostRegistered();
    Q_SCRIPTABLE void StatusNotifierHostUnregistered();

private:
    void nameGone(const QString &name)
    {
        // Keeps the watch list in step with the two lists; a name that comes back is watched again
        // when it registers.
        m_names.removeWatchedService(name);
        if (m_items.removeAll(name) > 0) {
            say(QStringLiteral("item-gone ") + name);
            Q_EMIT StatusNotifierItemUnregistered(name);
        }
        // Tested separately from the items because one name can be in both lists. A departing host
        // emits the signal but prints no line.
        if (m_hosts.removeAll(name) > 0)
            Q_EMIT StatusNotifierHostUnregistered();
    }

    QDBusConnection m_connection;
    QDBusServiceWatcher m_names;
    QStringList m_items;
    QStringList m_hosts;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Above 0 rules out both -1 (absent) and the program name; a trailing "--bus" without a value
    // falls back to the session bus.
    const qsizetype busIndex = args.indexOf(QStringLiteral("--bus"));
    QDBusConnection connection = busIndex > 0 && busIndex + 1 < args.size()
        ? QDBusConnection::connectToBus(args.at(busIndex + 1), QStringLiteral("watcher"))
        : QDBusConnection::sessionBus();
    if (!connection.isConnected()) {
        std::fprintf(stderr, "test watcher: no bus\n");
        return 2;
    }

    // SIGTERM ends the loop, so the name is released in an orderly way.
    if (::pipe(s_signalPipe) != 0)
        return 2;
    // A handler may call only async-signal-safe functions. write() is one,
    // QCoreApplication::quit() is not, hence the detour through the pipe.
    std::signal(SIGTERM, [](int) { (void)!::write(s_signalPipe[1], "x", 1); });
    QSocketNotifier quitNotifier(s_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    Watcher watcher(connection, args.contains(QStringLiteral("--host")));
    // Exported before the name is claimed, so a client that reacts to the name appearing finds the
    // object there.
    if (!connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
            QDBusConnection::ExportScriptableContents | QDBusConnection::ExportAllProperties)) {
        std::fprintf(stderr, "test watcher: cannot export the object\n");
        return 2;
    }
    // Without queueing, a name that is already owned fails at once instead of leaving this process
    // waiting in line for it.
    const auto reply = connection.interface()->registerService(QStringLiteral("org.kde.StatusNotifierWatcher"),
        QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        std::fprintf(stderr, "test watcher: the watcher name is taken\n");
        return 2;
    }
    // Printed last: WatcherProcess::start() blocks on this line and then relies on the name and
    // object being in place.
    say(QStringLiteral("ready"));
    return app.exec();
}

#include "tray_test_watcher.moc"
