// Where the kernel refuses its socket list, a scan that asks the kernel first finds the same listeners
// through lsof and ps; where those fail too, the scan says what failed. The refusal is real
// (TestNetlinkRefusal.h) and holds for this whole process.
#include "CoreTestSupport.h"
#include "ListenerWatch.h"
#include "PortScanner.h"
#include "TestNetlinkRefusal.h"
#include "TestNetwork.h"

#include <QTemporaryDir>
#include <QTest>

using CoreTest::Listener;

class TestDiscoveryFallback : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void toolsStandInForTheKernel();
    void bothWaysFail();
};

void TestDiscoveryFallback::initTestCase()
{
    TestSupport::enterPrivateNetwork();
    QVERIFY(ListenerWatch::listeners());
    if (!TestSupport::refuseNetlink())
        QSKIP("seccomp filters are not available here");
    QVERIFY(!ListenerWatch::listeners());
}

void TestDiscoveryFallback::toolsStandInForTheKernel()
{
    Listener listener;
    QVERIFY(listener.start({ QStringLiteral("--v4"), QStringLiteral("--v6") }));
    QTemporaryDir dir;
    PortTools toolsFirst = PortTools::system(PortTools::Discovery::toolsFirst);
    toolsFirst.otherUsers = false;
    PortTools kernelFirst = toolsFirst;
    kernelFirst.discovery = PortTools::Discovery::kernelFirst;

    const TarnwickResult<QList<PortEntry>> expected = PortScanner(dir.path(), toolsFirst).scan();
    QVERIFY2(expected, expected ? "" : qPrintable(expected.error().errorDescription()));
    QVERIFY(std::any_of(expected->cbegin(), expected->cend(),
        [&](const PortEntry &e) { return e.pid == listener.pid() && e.port == listener.port(); }));
    const TarnwickResult<QList<PortEntry>> found = PortScanner(dir.path(), kernelFirst).scan();
    QVERIFY2(found, found ? "" : qPrintable(found.error().errorDescription()));
    QCOMPARE(*found, *expected);
}

// The kernel's refusal comes first: it is why the scan turned to the tools at all.
void TestDiscoveryFallback::bothWaysFail()
{
    QTemporaryDir dir;
    PortTools tools = PortTools::system();
    tools.lsof = CoreTest::writeScript(dir.path(), "lsof", "kill -9 $$");
    const TarnwickResult<QList<PortEntry>> scanned = PortScanner(dir.path(), tools).scan();
    QVERIFY2(!scanned, "a scan with neither way working reported success");
    QCOMPARE(scanned.error().kind(), TarnwickError::Kind::scanFailed);
    const TarnwickResult<ListenerSockets> refused = ListenerWatch::listeners();
    QCOMPARE(scanned.error().errorDescription(), refused.error().errorDescription());
    QVERIFY(PortScanner(dir.path(), tools).scanListeningPorts().isEmpty());
}

QTEST_GUILESS_MAIN(TestDiscoveryFallback)
#include "tst_discoveryfallback.moc"
