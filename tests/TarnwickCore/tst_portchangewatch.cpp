// The change watch's memory read for an open popover, against what a scan gives the same rows.
#include "PortChangeWatch.h"
#include "ProcDiscovery.h"

#include <QProcess>
#include <QTest>

#include <cmath>
#include <unistd.h>

class TestPortChangeWatch : public QObject {
    Q_OBJECT

private slots:
    // A pre-fork server's row shows the memory of all its processes; the open popover's refresh must keep
    // that sum, not put the master's own figure in its place.
    void ownerMemorySumsEveryProcessOfARow()
    {
        QProcess worker;
        worker.start(QStringLiteral("/bin/sleep"), { QStringLiteral("30") });
        QVERIFY(worker.waitForStarted());
        const qint32 self = qint32(::getpid());
        const qint32 other = qint32(worker.processId());

        PortEntry row;
        row.port = 3000;
        row.pid = self;
        row.pids = { self, other };
        row.process = QStringLiteral("master");
        PortChangeWatch watch;
        watch.rebase(std::nullopt, PortSnapshot { { row }, {} });

        const std::optional<double> mine = ProcDiscovery::residentMemoryMB(self);
        const std::optional<double> theirs = ProcDiscovery::residentMemoryMB(other);
        QVERIFY(mine && theirs);
        const QHash<qint32, double> memory = watch.ownerMemory();
        QVERIFY(memory.contains(self));
        // Both figures are read again inside ownerMemory(); this process's own memory may move a little.
        QVERIFY(std::abs(memory.value(self) - (*mine + *theirs)) < 1.0);
        QVERIFY(memory.value(self) > *mine + *theirs / 2);

        worker.kill();
        worker.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestPortChangeWatch)
#include "tst_portchangewatch.moc"
