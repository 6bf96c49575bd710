#include "PortChangeWatch.h"

#include "ListenerWatch.h"
#include "ProcDiscovery.h"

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
        m_owners.append({ entry.pid, entry.process });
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

    for (const auto &[pid, name] : std::as_const(m_owners)) {
        for (const qint32 child : ProcDiscovery::childrenOf(pid)) {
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
    for (const auto &[pid, shown] : std::as_const(m_owners)) {
        const std::optional<QString> name = ProcDiscovery::shortName(pid);
        if (!name)
            return true; // gone, or its pid handed to a process we may not read
        if ((name->isEmpty() ? QStringLiteral("process") : *name) != shown)
            return true;
    }
    return false;
}
