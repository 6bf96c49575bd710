#pragma once

#include "PortRecords.h"

#include <QString>

#include <atomic>
#include <optional>

class PortScanner;

// One scan as the model applies it: numbered when it starts, so that results which arrive out of
// order (a refresh and a stop's rescan run on different threads) are applied in the order their
// scans began; and either the snapshot or the reason there is none. A failed scan is never an
// empty list: "nothing listens" and "could not look" read differently.
struct TarnwickScanRun {
    quint64 sequence = 0;
    std::optional<PortSnapshot> snapshot;
    QString error; // the reason, when there is no snapshot
    // Where the state file went when it did not parse and the scanner set it aside since the last look.
    QString invalidStateKept;

    bool failed() const { return !snapshot.has_value(); }

    // Takes the next number from `counter`, then scans; any thread.
    static TarnwickScanRun take(PortScanner &scanner, std::atomic<quint64> &counter);
};
