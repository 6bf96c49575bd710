/*
 * Runs one scan and packs its number, any moved state file and either a snapshot or an error into
 * a single value.
 */
#include "TarnwickScanRun.h"

#include "PortScanner.h"

#include <QSet>

TarnwickScanRun TarnwickScanRun::take(PortScanner &scanner, std::atomic<quint64> &counter)
{
    TarnwickScanRun run;
    // fetch_add returns the old value, so a counter at 0 gives the first run 1.
    run.sequence = counter.fetch_add(1) + 1;
    TarnwickResult<QList<PortEntry>> entries = scanner.scan();
    // Asked before the failure check, so a failed scan still reports the moved file.
    run.invalidStateKept = scanner.takeInvalidStateMoved().value_or(QString());
    if (!entries) {
        run.error = entries.error().errorDescription();
        return run;
    }
    // The locks as the state file holds them now: another instance may have changed it.
    PortSnapshot snapshot { std::move(entries).value(), scanner.protectedPorts() };
    const QSet<qint64> locked(snapshot.protectedPorts.cbegin(), snapshot.protectedPorts.cend());
    for (PortEntry &entry : snapshot.entries)
        entry.isProtected = locked.contains(entry.port);
    run.snapshot = std::move(snapshot);
    return run;
}
