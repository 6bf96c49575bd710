// A stand-in for the desktop portal's Settings interface, for running the built program on a desktop of the
// test's own: no portal runs there, and none could be told what to answer. Owns org.freedesktop.portal.Desktop on
// the bus given with --bus (else the session bus) and answers Read for org.freedesktop.appearance color-scheme
// with the value of --color-scheme (0 none, 1 dark, 2 light; default 1), wrapped in two variants as the real one
// does; other keys get the portal's NotFound error. Prints "ready" once the name is owned; SIGTERM ends it.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
int s_signalPipe[2];
}

class StandInPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    explicit StandInPortal(uint colorScheme)
        : m_colorScheme(colorScheme)
    {
    }

public Q_SLOTS:
    QDBusVariant Read(const QString &ns, const QString &key)
    {
        if (ns == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(m_colorScheme)));
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
        return {};
    }

private:
    uint m_colorScheme;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype busIndex = args.indexOf(QStringLiteral("--bus"));
    QDBusConnection connection = busIndex > 0 && busIndex + 1 < args.size()
        ? QDBusConnection::connectToBus(args.at(busIndex + 1), QStringLiteral("portal"))
        : QDBusConnection::sessionBus();
    if (!connection.isConnected()) {
        std::fprintf(stderr, "test portal: no bus\n");
        return 2;
    }
    uint colorScheme = 1;
    const qsizetype schemeIndex = args.indexOf(QStringLiteral("--color-scheme"));
    if (schemeIndex > 0 && schemeIndex + 1 < args.size()) {
        bool ok = false;
        colorScheme = args.at(schemeIndex + 1).toUInt(&ok);
        if (!ok || colorScheme > 2) {
            std::fprintf(stderr, "test portal: --color-scheme takes 0, 1 or 2\n");
            return 2;
        }
    }

    if (::pipe(s_signalPipe) != 0)
        return 2;
    std::signal(SIGTERM, [](int) { (void)!::write(s_signalPipe[1], "x", 1); });
    QSocketNotifier quitNotifier(s_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    StandInPortal portal(colorScheme);
    if (!connection.registerObject(
            QStringLiteral("/org/freedesktop/portal/desktop"), &portal, QDBusConnection::ExportAllSlots)) {
        std::fprintf(stderr, "test portal: cannot export the object\n");
        return 2;
    }
    const auto reply = connection.interface()->registerService(QStringLiteral("org.freedesktop.portal.Desktop"),
        QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        std::fprintf(stderr, "test portal: the portal name is taken\n");
        return 2;
    }
    std::fprintf(stdout, "ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "qa_test_portal.moc"
