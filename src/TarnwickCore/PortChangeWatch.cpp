#include "PortChangeWatch.h"

#include "ListenerWatch.h"
#include "ProcDiscovery.h"

#include <cmath>

TarnwickResult<quint64> PortChangeWatch::baseline()
{
    const TarnwickResult<ListenerSockets> sockets = ListenerWatch::listeners();
    if (!sockets)
        return sockets.error();
    return ListenerWatch::fingerprint(*sockets);
}

void PortChangeWatch::rebase(std::optional<quint64> baseline, const std::optional<PortSnapshot> &snapshot)
{
    m_baseline = snapshot ? baseline : std::nullopt;
    m_owners.clear();
    m_listedPids.clear();
    m_clearedChildren.clear();
    if (!snapshot)
        return;
    for (const PortEntry &entry : snapshot->entries) {
        // Another user's listener has no process to follow; the socket fingerprint covers it.
        if (!entry.hasProcess() || m_listedPids.contains(entry.pid))
            continue;
        m_listedPids.insert(entry.pid);
        m_owners.append({ entry.pid, entry.pids, entry.process, ProcDiscovery::startTime(entry.pid) });
        // A pre-fork server's workers share its row: listed already, no new child of it.
        for (const qint32 owner : entry.pids)
            m_listedPids.insert(owner);
    }
}

void PortChangeWatch::forget()
{
    m_baseline.reset();
}

PortChangeWatch::Verdict PortChangeWatch::check()
{
    const TarnwickResult<ListenerSockets> sockets = ListenerWatch::listeners();
    if (!sockets)
        return Verdict::unavailable;
    if (!m_baseline || ListenerWatch::fingerprint(*sockets) != *m_baseline)
        return Verdict::changed;
    if (ownersChanged())
        return Verdict::changed;

    for (const Owner &owner : std::as_const(m_owners)) {
        for (const qint32 child : ProcDiscovery::childrenOf(owner.pid)) {
            if (m_listedPids.contains(child) || m_clearedChildren.contains(child))
                continue;
            if (ProcDiscovery::holdsAny(child, *sockets))
                return Verdict::changed;
            m_clearedChildren.insert(child);
        }
    }
    return Verdict::unchanged;
}

bool PortChangeWatch::ownersChanged()
{
    for (const Owner &owner : std::as_const(m_owners)) {
        const std::optional<QString> name = ProcDiscovery::shortName(owner.pid);
        if (!name)
            return true; // gone, or its pid handed to a process we may not read
        if ((name->isEmpty() ? QStringLiteral("process") : *name) != owner.name)
            return true;
        if (ProcDiscovery::startTime(owner.pid) != owner.started)
            return true;
    }
    return false;
}

QHash<qint32, double> PortChangeWatch::ownerMemory() const
{
    // A row's memory is its owners' sum, each rounded as a scan rounds it, as PortGrouping adds them up.
    QHash<qint32, double> memory;
    for (const Owner &owner : m_owners) {
        const QList<qint32> pids = owner.pids.isEmpty() ? QList<qint32> { owner.pid } : owner.pids;
        std::optional<double> sum;
        for (const qint32 pid : pids) {
            if (const std::optional<double> mb = ProcDiscovery::residentMemoryMB(pid))
                sum = sum.value_or(0) + *mb;
        }
        if (sum)
            memory.insert(owner.pid, std::round(*sum * 10) / 10);
    }
    return memory;
}
