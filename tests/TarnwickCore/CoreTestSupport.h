#pragma once

// Helpers shared by the core's tests: real listener processes and small tool scripts from the
// common test support, and a filter over scan results.

#include "PortRecords.h"
#include "TestListener.h"
#include "TestScript.h"

#include <QList>

namespace CoreTest {

using TestSupport::Listener;
using TestSupport::writeScript;

inline QList<PortEntry> entriesOfPid(const QList<PortEntry> &entries, qint32 pid)
{
    QList<PortEntry> out;
    for (const PortEntry &e : entries) {
        if (e.pid == pid)
            out.append(e);
    }
    return out;
}

} // namespace CoreTest
