// One instance per session: a second claim on the same name activates the first.
#include "tray_support.h"

#include "VantreSingleInstance.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

class TestSingleInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_bus.start(), "dbus-daemon did not start"); }
    void secondClaimActivatesTheFirst();
    void nameIsFreeAgainAfterThePrimaryEnds();
    void noBusMeansRunningAlone();
    void stuckOwnerLosesTheName();

private:
    // The secondary blocks on its call, and the primary answers from this thread's event loop, so the
    // secondary runs on a thread of its own.
    VantreSingleInstance::Role claimOnOtherThread(const QString &name)
    {
        std::atomic<int> role { -1 };
        const QString address = m_bus.address();
        std::unique_ptr<QThread> thread(QThread::create([&] {
            VantreSingleInstance other(name, address);
            role = int(other.claim());
        }));
        thread->start();
        // The claim runs on its own thread and bus connection; wait() below bounds the whole thing.
        (void)QTest::qWaitFor([&] { return role != -1; }, 10000);
        thread->wait();
        return VantreSingleInstance::Role(role.load());
    }

    TestSupport::SessionBus m_bus;
};

void TestSingleInstance::secondClaimActivatesTheFirst()
{
    VantreSingleInstance first(u"org.example.Tray.First"_s, m_bus.address());
    QCOMPARE(first.claim(), VantreSingleInstance::Role::Primary);
    QSignalSpy activations(&first, &VantreSingleInstance::activationRequested);

    QCOMPARE(claimOnOtherThread(first.serviceName()), VantreSingleInstance::Role::Secondary);
    QTRY_COMPARE(activations.size(), 1);
    QCOMPARE(claimOnOtherThread(first.serviceName()), VantreSingleInstance::Role::Secondary);
    QTRY_COMPARE(activations.size(), 2);
    QCOMPARE(first.role(), VantreSingleInstance::Role::Primary);
}

void TestSingleInstance::nameIsFreeAgainAfterThePrimaryEnds()
{
    const QString name = u"org.example.Tray.Second"_s;
    {
        VantreSingleInstance first(name, m_bus.address());
        QCOMPARE(first.claim(), VantreSingleInstance::Role::Primary);
    }
    VantreSingleInstance next(name, m_bus.address());
    QCOMPARE(next.claim(), VantreSingleInstance::Role::Primary);
    QCOMPARE(VantreSingleInstance::objectPathFor(u"org.example.my-app"_s), u"/org/example/my_app"_s);
}

void TestSingleInstance::noBusMeansRunningAlone()
{
    VantreSingleInstance lonely(u"org.example.Tray.Third"_s, u"unix:path=/nonexistent/bus"_s);
    QCOMPARE(lonely.claim(), VantreSingleInstance::Role::Unavailable);
}

void TestSingleInstance::stuckOwnerLosesTheName()
{
    // The owner's thread is busy (here: blocked in wait()) and cannot answer Activate; a later start waits
    // activateTimeout, then takes the name and runs. The old owner hears of it once it gets going again.
    VantreSingleInstance stuck(u"org.example.Tray.Fourth"_s, m_bus.address());
    QCOMPARE(stuck.claim(), VantreSingleInstance::Role::Primary);
    QSignalSpy lost(&stuck, &VantreSingleInstance::nameLost);
    QSignalSpy activations(&stuck, &VantreSingleInstance::activationRequested);

    std::atomic<int> role { -1 };
    std::atomic<bool> release { false };
    const QString address = m_bus.address();
    std::unique_ptr<QThread> thread(QThread::create([&] {
        VantreSingleInstance next(stuck.serviceName(), address);
        role = int(next.claim());
        // Keeps the name until the test has seen the old owner let go.
        while (!release)
            QThread::msleep(10);
    }));
    thread->start();
    // No event loop here while the later start claims: this thread is the stuck owner.
    while (role == -1)
        QThread::msleep(10);
    QCOMPARE(VantreSingleInstance::Role(role.load()), VantreSingleInstance::Role::Primary);

    QTRY_COMPARE(lost.size(), 1);
    QCOMPARE(stuck.role(), VantreSingleInstance::Role::Unavailable);
    release = true;
    thread->wait();
    // The activation it never answered in time may still be delivered; what matters is that it no longer owns
    // the name.
    QVERIFY(activations.size() <= 1);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
