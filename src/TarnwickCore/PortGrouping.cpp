#include "PortGrouping.h"

#include "PortLogic.h"
#include "ProcessDetails.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Far more than any real process tree is deep; it only ends a walk through a cycle a racing /proc
// could show (a pid reused by a descendant between two reads).
constexpr int kMaxAncestors = 4096;

bool hasOwningAncestor(qint32 pid, const QSet<qint32> &owners, const PortGrouping::ParentOf &parentOf,
    QHash<qint32, std::optional<qint32>> &parents)
{
    qint32 at = pid;
    for (int depth = 0; depth < kMaxAncestors; ++depth) {
        auto known = parents.constFind(at);
        if (known == parents.cend())
            known = parents.insert(at, parentOf(at));
        const std::optional<qint32> parent = *known;
        if (!parent || *parent <= 0 || *parent == at)
            return false;
        if (owners.contains(*parent))
            return true;
        at = *parent;
    }
    return false;
}

} // namespace

namespace PortGrouping {

QList<PortEntry> groupOwners(const QList<PortEntry> &entries, const ParentOf &parentOf)
{
    QMap<qint64, QList<qsizetype>> byPort; // port -> indexes of its entries with a process
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).hasProcess())
            byPort[entries.at(i).port].append(i);
    }

    QHash<qint32, std::optional<qint32>> parents; // one /proc read per process, whatever it owns
    QSet<qsizetype> merged; // entries folded into another port's row
    QHash<qsizetype, PortEntry> rows; // index of the topmost's entry -> the port's row
    for (const QList<qsizetype> &indexes : std::as_const(byPort)) {
        QSet<qint32> owners;
        for (const qsizetype i : indexes)
            owners.insert(entries.at(i).pid);
        std::optional<qsizetype> top;
        for (const qsizetype i : indexes) {
            const qint32 pid = entries.at(i).pid;
            if (owners.size() > 1 && hasOwningAncestor(pid, owners, parentOf, parents))
                continue;
            if (!top || pid < entries.at(*top).pid)
                top = i;
        }
        // A cycle with no way out has no topmost; the lowest pid stands for it.
        if (!top)
            top = *std::min_element(indexes.cbegin(), indexes.cend(),
                [&](qsizetype a, qsizetype b) { return entries.at(a).pid < entries.at(b).pid; });

        PortEntry row = entries.at(*top);
        QList<qint32> others;
        double memory = 0;
        for (const qsizetype i : indexes) {
            const PortEntry &owner = entries.at(i);
            memory += owner.memoryMB;
            for (const QString &address : owner.addresses) {
                if (!row.addresses.contains(address))
                    row.addresses.append(address);
            }
            if (i != *top) {
                others.append(owner.pid);
                merged.insert(i);
            }
        }
        std::sort(others.begin(), others.end());
        row.pids = QList<qint32> { row.pid } + others;
        row.memoryMB = std::round(memory * 10) / 10;
        rows.insert(*top, row);
    }

    QList<PortEntry> grouped;
    grouped.reserve(entries.size() - merged.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (merged.contains(i))
            continue;
        grouped.append(rows.value(i, entries.at(i)));
    }
    return PortLogic::sortEntries(grouped);
}

std::optional<qint32> parentFromProc(qint32 pid)
{
    const std::optional<ProcessDetails::StatFields> stat = ProcessDetails::statFields(pid);
    if (!stat)
        return std::nullopt;
    return stat->parent;
}

} // namespace PortGrouping
