// The kernel's listening-socket list against real listeners, in a network namespace of the test's
// own: each socket with its address, port, inode and owner, and a fingerprint that moves exactly
// when the set does.
#include "ListenerWatch.h"
#include "TestListener.h"
#include "TestNetwork.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/socket.h>
#include <unistd.h>

using TestSupport::Listener;

namespace {

// The socket inodes that the descriptors of `pid` link to.
QList<quint64> socketInodesOf(qint32 pid)
{
    // QDir sees a socket as neither a file nor a directory, so QDir::System is what lets these
    // descriptor links through. The link text "socket:[48213]" comes back with a directory in
    // front, which fileName() strips. Dropping the 8 characters of "socket:[" and the closing
    // bracket leaves 48213.
    QList<quint64> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        const QString name = QFileInfo(target).fileName();
        if (name.startsWith(QLatin1String("socket:[")))
            inodes << name.sliced(8).chopped(1).toULongLong();
    }
    return inodes;
}

// Keeps the order of the input, which listsEachSocket() relies on when it compares by index.
ListenerSockets onPort(const ListenerSockets &sockets, quint16 port)
{
    ListenerSockets out;
    for (const ListenerSocket &s : sockets) {
        if (s.port == port)
            out << s;
    }
    return out;
}

} // namespace

class TestListenerWatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void listsEachSocket_data();
    void listsEachSocket();
    void fingerprintFollowsTheSet();
    void fingerprintIgnoresOrderOnly();

private:
    // Set once by initTestCase() and read by fingerprintFollowsTheSet(), which skips while it is
    // false. The other tests pick out their own port or use made-up sockets and need no namespace.
    bool m_private = false;
};

void TestListenerWatch::initTestCase()
{
    m_private = TestSupport::enterPrivateNetwork();
}

void TestListenerWatch::listsEachSocket_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<int>>("families");
    QTest::addColumn<QStringList>("addresses");
    QTest::addRow("IPv4") << QStringList() << QList<int> { AF_INET } << QStringList { "127.0.0.1" };
    QTest::addRow("IPv6") << QStringList { "--v6" } << QList<int> { AF_INET6 } << QStringList { "::1" };
    // The expected lists are positional: the IPv4 socket has to come before the IPv6 one.
    QTest::addRow("both") << QStringList { "--v4", "--v6" } << QList<int> { AF_INET, AF_INET6 }
                          << QStringList { "127.0.0.1", "::1" };
}

void TestListenerWatch::listsEachSocket()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<int>, families);
    QFETCH(QStringList, addresses);

    Listener listener;
    QVERIFY(listener.start(arguments));
    const TarnwickResult<ListenerSockets> all = ListenerWatch::listeners();
    QVERIFY(all);
    const ListenerSockets mine = onPort(*all, quint16(listener.port()));
    // The sizes must match before the loop, because families and addresses are indexed by the
    // position in `mine`.
    QCOMPARE(mine.size(), families.size());
    // The listener has to be running still: its inodes are read from /proc, a source separate from
    // the list under test.
    const QList<quint64> held = socketInodesOf(listener.pid());
    for (qsizetype i = 0; i < mine.size(); ++i) {
        QCOMPARE(mine[i].family, families[i]);
        QCOMPARE(mine[i].address, addresses[i]);
        QCOMPARE(mine[i].uid, quint32(::geteuid()));
        QVERIFY2(held.contains(mine[i].inode), "the inode is one of the listener's own descriptors");
    }
}

void TestListenerWatch::fingerprintFollowsTheSet()
{
    if (!m_private)
        QSKIP("needs a network namespace of its own (root), or other listeners on the machine move the set");
    // A failed listing becomes nullopt, so QVERIFY(empty) tells "could not read" from the
    // fingerprint of an empty set.
    const auto now = [] {
        const TarnwickResult<ListenerSockets> sockets = ListenerWatch::listeners();
        return sockets ? std::optional<quint64>(ListenerWatch::fingerprint(*sockets)) : std::nullopt;
    };
    const std::optional<quint64> empty = now();
    QVERIFY(empty);
    QCOMPARE(now(), empty);

    // Held by pointer so that reset() can end the listener in the middle of the test and free its
    // port for the next one.
    auto first = std::make_unique<Listener>();
    QVERIFY(first->start());
    const std::optional<quint64> one = now();
    QVERIFY(one != empty);
    QCOMPARE(now(), one);

    // The same port again, on a new socket: the set is not the same, though port and owner are.
    const QString port = QString::number(first->port());
    first.reset();
    QCOMPARE(now(), empty);
    Listener again;
    QVERIFY(again.start({ QStringLiteral("--port"), port }));
    QVERIFY(now() != one);
    QVERIFY(now() != empty);
}

void TestListenerWatch::fingerprintIgnoresOrderOnly()
{
    // The fields are family, address, port, inode and uid. Both sockets share port 3000 and uid
    // 1000, so address, family and inode tell them apart.
    const ListenerSocket a { AF_INET, QStringLiteral("127.0.0.1"), 3000, 11, 1000 };
    const ListenerSocket b { AF_INET6, QStringLiteral("::"), 3000, 12, 1000 };
    const quint64 ab = ListenerWatch::fingerprint({ a, b });
    QCOMPARE(ListenerWatch::fingerprint({ b, a }), ab);
    QVERIFY(ListenerWatch::fingerprint({ a }) != ab);
    QVERIFY(ListenerWatch::fingerprint({}) != ListenerWatch::fingerprint({ a }));
    // Four copies of `a`, each changed in one field below, so a fingerprint that leaves one of
    // these fields out fails for that copy. Inode 13 is used because 12 already belongs to `b`.
    ListenerSocket address = a, port = a, inode = a, uid = a;
    address.address = QStringLiteral("0.0.0.0");
    port.port = 3001;
    inode.inode = 13;
    uid.uid = 0;
    for (const ListenerSocket &changed : { address, port, inode, uid })
        QVERIFY(ListenerWatch::fingerprint({ changed, b }) != ab);
}

QTEST_GUILESS_MAIN(TestListenerWatch)
#include "tst_listenerwatch.moc"
