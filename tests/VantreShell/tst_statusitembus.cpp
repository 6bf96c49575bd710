// The status item's Properties interface over a real private session bus: answers from one property map per
// change, the standard errors, and a flood of 10,000 GetAll calls from one peer (tarnwick-test-bus-flood) beside
// a second peer that keeps asking for the title. Every call of both is answered, and the item's process gives
// its memory back once the flood is over. The figures (slowest answer, memory before, during and after) are
// printed; only the answers and the memory bound are checked.
#include "TestSessionBus.h"
#include "VantreStatusNotifierItem.h"
#include "VantreStatusNotifierItemIcon.h"
#include "VantreStatusNotifierItemTypes.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <malloc.h>

namespace {

const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kItem = QString::fromLatin1(VantreStatusNotifierItem::itemInterface);

// Resident memory of this process in KiB.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

class TestStatusItemBus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void answersComeFromOneMapPerChange();
    void standardErrors_data();
    void standardErrors();
    void introspectionNamesThePropertiesOnce();
    void floodStarvesNoOtherPeerAndKeepsNoMemory();

private:
    // The item's answer to `call`, from a peer connection, with this thread serving the item meanwhile.
    QDBusMessage ask(QDBusMessage call);
    QDBusMessage propertiesCall(const char *member, const QVariantList &arguments);

    TestSupport::SessionBus m_bus;
    std::unique_ptr<VantreStatusNotifierItem> m_item;
    std::optional<QDBusConnection> m_peer;
};

void TestStatusItemBus::initTestCase()
{
    if (!m_bus.start())
        QSKIP("dbus-daemon is not installed");
    m_item = std::make_unique<VantreStatusNotifierItem>(QStringLiteral("bus-test"), m_bus.address());
    QVERIFY(m_item->isExported());
    // An item as the program shows it: a title, the icon at every size a host takes, a tooltip.
    m_item->setTitle(QStringLiteral(":3"));
    m_item->setIcon(QString(), QString(),
        VantreStatusNotifierItemIcon::pixmaps(
            QStringLiteral("network"), VantreStatusNotifierItemIcon::inkColor(false)));
    QVERIFY(!m_item->iconPixmaps().isEmpty());
    m_item->setToolTip(QStringLiteral("bus-test"), QStringLiteral("3 servers"));
    m_peer = m_bus.connect(QStringLiteral("peer"));
    QVERIFY(m_peer->isConnected());
}

void TestStatusItemBus::cleanupTestCase()
{
    m_item.reset();
    if (m_peer)
        QDBusConnection::disconnectFromBus(QStringLiteral("peer"));
}

QDBusMessage TestStatusItemBus::ask(QDBusMessage call)
{
    QDBusPendingCallWatcher watcher(m_peer->asyncCall(call, 30000));
    QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
    if (!watcher.isFinished() && !finished.wait(30000))
        return {};
    return watcher.reply();
}

QDBusMessage TestStatusItemBus::propertiesCall(const char *member, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_item->serviceName(),
        QString::fromLatin1(VantreStatusNotifierItem::itemPath), kProperties, QString::fromLatin1(member));
    call.setArguments(arguments);
    return call;
}

void TestStatusItemBus::answersComeFromOneMapPerChange()
{
    const QDBusMessage all = ask(propertiesCall("GetAll", { kItem }));
    QCOMPARE(all.type(), QDBusMessage::ReplyMessage);
    const QVariantMap map = qdbus_cast<QVariantMap>(all.arguments().value(0));
    QCOMPARE(map.value(QStringLiteral("Title")).toString(), QStringLiteral(":3"));
    QCOMPARE(map.value(QStringLiteral("Id")).toString(), QStringLiteral("bus-test"));
    QCOMPARE(map.value(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    QCOMPARE(map.value(QStringLiteral("ItemIsMenu")).toBool(), false);
    // Every property of the interface, the structured ones in their wire form.
    QCOMPARE(map.size(), m_item->propertyMap().size());
    const QList<VantreSniPixmap> pixmaps
        = qdbus_cast<QList<VantreSniPixmap>>(map.value(QStringLiteral("IconPixmap")).value<QDBusArgument>());
    QCOMPARE(pixmaps.size(), m_item->iconPixmaps().size());
    QCOMPARE(pixmaps.last().bytes, m_item->iconPixmaps().last().bytes);
    const VantreSniToolTip tip
        = qdbus_cast<VantreSniToolTip>(map.value(QStringLiteral("ToolTip")).value<QDBusArgument>());
    QCOMPARE(tip.description, QStringLiteral("3 servers"));

    // Answers share the one map until something changes.
    const QVariantMap before = m_item->propertyMap();
    for (int i = 0; i < 5; ++i)
        QCOMPARE(ask(propertiesCall("GetAll", { kItem })).type(), QDBusMessage::ReplyMessage);
    QVERIFY(before.isSharedWith(m_item->propertyMap()));

    // A change is in the next answer, of Get as of GetAll.
    m_item->setTitle(QStringLiteral(":4"));
    const QDBusMessage title = ask(propertiesCall("Get", { kItem, QStringLiteral("Title") }));
    QCOMPARE(title.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(title.arguments().value(0).value<QDBusVariant>().variant().toString(), QStringLiteral(":4"));
    QVERIFY(!before.isSharedWith(m_item->propertyMap()));
    const QVariantMap after = qdbus_cast<QVariantMap>(ask(propertiesCall("GetAll", { kItem })).arguments().value(0));
    QCOMPARE(after.value(QStringLiteral("Title")).toString(), QStringLiteral(":4"));
    m_item->setTitle(QStringLiteral(":3"));
}

void TestStatusItemBus::standardErrors_data()
{
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::addRow("unknown property") << QByteArray("Get") << QVariantList { kItem, QStringLiteral("Nonsense") }
                                      << "org.freedesktop.DBus.Error.UnknownProperty";
    QTest::addRow("unknown interface, Get")
        << QByteArray("Get") << QVariantList { QStringLiteral("org.example.None"), QStringLiteral("Title") }
        << "org.freedesktop.DBus.Error.UnknownInterface";
    QTest::addRow("unknown interface, GetAll")
        << QByteArray("GetAll") << QVariantList { QStringLiteral("org.example.None") }
        << "org.freedesktop.DBus.Error.UnknownInterface";
    QTest::addRow("read-only") << QByteArray("Set")
                               << QVariantList { kItem, QStringLiteral("Title"),
                                      QVariant::fromValue(QDBusVariant(QStringLiteral("x"))) }
                               << "org.freedesktop.DBus.Error.PropertyReadOnly";
}

void TestStatusItemBus::standardErrors()
{
    QFETCH(QByteArray, member);
    QFETCH(QVariantList, arguments);
    QFETCH(QString, error);
    const QDBusMessage reply = ask(propertiesCall(member.constData(), arguments));
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), error);
    QCOMPARE(m_item->title(), QStringLiteral(":3"));
}

void TestStatusItemBus::introspectionNamesThePropertiesOnce()
{
    const QDBusMessage reply = ask(
        QDBusMessage::createMethodCall(m_item->serviceName(), QString::fromLatin1(VantreStatusNotifierItem::itemPath),
            QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    const QString xml = reply.arguments().value(0).toString();
    QCOMPARE(xml.count(QStringLiteral("<interface name=\"org.freedesktop.DBus.Properties\">")), 1);
    QCOMPARE(xml.count(QStringLiteral("<interface name=\"org.kde.StatusNotifierItem\">")), 1);
}

void TestStatusItemBus::floodStarvesNoOtherPeerAndKeepsNoMemory()
{
    constexpr int kFlood = 10000;
    QProcess probe;
    probe.start(QStringLiteral(FLOOD_PATH), { QStringLiteral("probe"), m_bus.address(), m_item->serviceName() });
    QVERIFY(probe.waitForStarted());
    QByteArray started;
    QTRY_VERIFY2_WITH_TIMEOUT((started += probe.readAllStandardOutput()).contains("ready"),
        (started + probe.readAllStandardError()).constData(), 30000);

    malloc_trim(0);
    const qint64 before = residentKiB();
    QProcess flood;
    flood.start(QStringLiteral(FLOOD_PATH),
        { QStringLiteral("flood"), m_bus.address(), m_item->serviceName(), QString::number(kFlood) });
    QVERIFY(flood.waitForStarted());
    QElapsedTimer took;
    took.start();
    qint64 peak = before;
    // This thread serves the item, so it waits by running the event loop.
    while (flood.state() == QProcess::Running && took.elapsed() < 200000) {
        QTest::qWait(20);
        peak = std::max(peak, residentKiB());
    }
    const qint64 floodMs = took.elapsed();
    QCOMPARE(flood.state(), QProcess::NotRunning);
    QCOMPARE(flood.exitCode(), 0);
    // Every call of the flood has its answer: the properties while its allowance lasts, a short refusal after.
    const QByteArray flooded = flood.readAllStandardOutput().trimmed();
    const QList<QByteArray> counts = flooded.split(' ');
    QCOMPARE(counts.size(), 6);
    QVERIFY2(counts.at(1).toInt() >= 1 && counts.at(3).toInt() >= 1, flooded.constData());
    QCOMPARE(counts.at(1).toInt() + counts.at(3).toInt(), kFlood);
    QCOMPARE(counts.at(5), QByteArray("0"));

    // The second peer was answered throughout: every one of its calls, none lost or timed out.
    probe.closeWriteChannel();
    QTRY_COMPARE_WITH_TIMEOUT(probe.state(), QProcess::NotRunning, 60000);
    const QByteArray summary = probe.readAllStandardOutput().trimmed();
    const QList<QByteArray> words = summary.split(' ');
    QCOMPARE(words.size(), 6);
    QCOMPARE(words.at(0), QByteArray("calls"));
    QVERIFY2(words.at(1).toInt() >= 1, summary.constData());
    QCOMPARE(words.at(3), QByteArray("0"));

    // Once the flood has ended, the replies it made are gone, as the program would hold it (nothing trimmed).
    QTest::qWait(200);
    const qint64 after = residentKiB();
    qInfo("flood of %d GetAll (%s): %lld ms; the other peer's slowest answer %s ms over %s calls; "
          "resident memory %lld KiB before, %lld KiB at most during, %lld KiB after",
        kFlood, flooded.constData(), floodMs, words.at(5).constData(), words.at(1).constData(), before, peak, after);
    QVERIFY2(after - before < 10 * 1024, qPrintable(QStringLiteral("%1 KiB kept").arg(after - before)));
}

QTEST_MAIN(TestStatusItemBus)
#include "tst_statusitembus.moc"
