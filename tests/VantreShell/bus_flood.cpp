// A peer on the status item's bus, for the flood test (shell_statusitemflood):
//
//   tarnwick-test-bus-flood flood ADDRESS SERVICE COUNT   sends COUNT Properties.GetAll calls at once, waits
//                                                          for every answer, prints "answered A refused R
//                                                          failed F" (refused: LimitsExceeded; failed: any
//                                                          other error, a timeout among them)
//   tarnwick-test-bus-flood probe ADDRESS SERVICE         asks for the item's Title again and again, one call
//                                                          at a time, until its stdin closes; prints "ready"
//                                                          after the first answer, then "calls N failed F
//                                                          slowest MS" at the end
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kCallTimeoutMs = 120000;

QDBusMessage propertiesCall(const QString &service, const char *member)
{
    return QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QString::fromLatin1(member));
}

int flood(QDBusConnection bus, const QString &service, int count)
{
    QDBusMessage call = propertiesCall(service, "GetAll");
    call << QStringLiteral("org.kde.StatusNotifierItem");
    int answered = 0;
    int refused = 0;
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&, count](QDBusPendingCallWatcher *done) {
            if (!done->isError())
                ++answered;
            else if (done->error().type() == QDBusError::LimitsExceeded)
                ++refused;
            else
                ++failed;
            done->deleteLater();
            if (answered + refused + failed == count)
                QCoreApplication::quit();
        });
    }
    QCoreApplication::exec();
    std::printf("answered %d refused %d failed %d\n", answered, refused, failed);
    return 0;
}

int probe(QDBusConnection bus, const QString &service)
{
    QDBusMessage call = propertiesCall(service, "Get");
    call << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Title");
    int calls = 0;
    int failed = 0;
    qint64 slowest = 0;
    bool stopping = false;
    QElapsedTimer waited;
    std::function<void()> ask = [&] {
        if (stopping) {
            QCoreApplication::quit();
            return;
        }
        waited.start();
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&](QDBusPendingCallWatcher *done) {
            done->deleteLater();
            slowest = std::max(slowest, waited.elapsed());
            failed += done->isError() ? 1 : 0;
            if (++calls == 1) {
                std::printf("ready\n");
                std::fflush(stdout);
            }
            // A short pause between calls, as a panel that polls would make.
            QTimer::singleShot(20, ask);
        });
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            stopping = true;
        }
    });
    ask();
    QCoreApplication::exec();
    std::printf("calls %d failed %d slowest %lld\n", calls, failed, static_cast<long long>(slowest));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    QDBusConnection bus = QDBusConnection::connectToBus(args.at(2), QStringLiteral("peer"));
    if (!bus.isConnected())
        return 3;
    if (args.at(1) == u"flood" && args.size() == 5)
        return flood(bus, args.at(3), args.at(4).toInt());
    if (args.at(1) == u"probe")
        return probe(bus, args.at(3));
    return 2;
}
