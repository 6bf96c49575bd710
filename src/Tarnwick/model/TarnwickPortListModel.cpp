/*
 * Applies a new list to the rows in two passes: setEntries has removeRowsMissingFrom drop the rows
 * whose key is gone, then walks the wanted order and inserts, moves or updates until each position
 * holds its entry. The key of port and pid decides whether a row is the same one; comparing whole
 * entries decides whether it changed. Changes to the structure of m_rows sit between the matching
 * begin and end calls, which keeps attached views in step, and views read the values back through
 * data.
 */
#include "TarnwickPortListModel.h"

#include "TarnwickPortEntry.h"

#include <QSet>

#include <utility>

namespace {

// A row's key, PortEntry::id() without building its text: equal keys are equal ids. Rows are
// matched on every refresh, so this stays free of allocations.
using RowKey = std::pair<qint64, qint32>;

RowKey keyOf(const PortEntry &entry)
{
    return { entry.port, entry.pid };
}

// Compares field by field, so that dataChanged names the roles whose value differs and a view can
// leave the others alone. EntryIdRole is not listed: updateRow compares two entries of the same
// key, and equal keys are equal ids.
QList<int> changedRoles(const PortEntry &before, const PortEntry &after)
{
    using R = TarnwickPortListModel::Role;
    QList<int> roles;
    if (before.port != after.port)
        roles << R::PortRole;
    if (before.pid != after.pid)
        roles << R::PidRole;
    if (before.process != after.process)
        roles << R::ProcessRole;
    if (before.command != after.command)
        roles << R::CommandRole;
    if (before.memoryMB != after.memoryMB)
        roles << R::MemoryMBRole;
    if (before.isDev != after.isDev)
        roles << R::IsDevRole;
    if (before.isProtected != after.isProtected)
        roles << R::IsProtectedRole;
    // The container is compared as a whole, so a new name alone reports all four container roles.
    if (before.container != after.container)
        roles << R::ContainerEngineRole << R::ContainerIdRole << R::ContainerNameRole << R::ContainerImageRole;
    // Compares the counts, not the pids: a worker replaced by another changes nothing here, while
    // going from three pids to four does.
    if (TarnwickPortEntry::ownerCountOf(before) != TarnwickPortEntry::ownerCountOf(after))
        roles << R::OwnerCountRole;
    // Added without a test, because this role carries the whole entry, including fields with no
    // role of their own such as addresses, user and cwd. updateRow calls only when something
    // differs.
    roles << R::EntryRole;
    return roles;
}

} // namespace

TarnwickPortListModel::TarnwickPortListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int TarnwickPortListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TarnwickPortListModel::data(const QModelIndex &index, int role) const
{
    // Turns away an index that is out of range, has a parent or belongs to another model;
    // m_rows.at below needs a row in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PortEntry &entry = m_rows.at(index.row());
    switch (role) {
    case PortRole:
        return entry.port;
    case PidRole:
        return entry.pid;
    case ProcessRole:
        return entry.process;
    case CommandRole:
        return entry.command;
    case MemoryMBRole:
        return entry.memoryMB;
    case IsDevRole:
        return entry.isDev;
    case IsProtectedRole:
        return entry.isProtected;
    case EntryIdRole:
        return entry.id();
    case OwnerCountRole:
        return TarnwickPortEntry::ownerCountOf(entry);
    case EntryRole:
        return QVariant::fromValue(TarnwickPortEntry(entry));
    case ContainerEngineRole:
        // Goes through the wrapper because it yields an empty string when the entry has no
        // container.
        return TarnwickPortEntry(entry).containerEngine();
    case ContainerIdRole:
        return TarnwickPortEntry(entry).containerId();
    case ContainerNameRole:
        return TarnwickPortEntry(entry).containerName();
    case ContainerImageRole:
        return TarnwickPortEntry(entry).containerImage();
    default:
        return {};
    }
}

QHash<int, QByteArray> TarnwickPortListModel::roleNames() const
{
    return {
        { PortRole, "port" },
        { PidRole, "pid" },
        { ProcessRole, "process" },
        { CommandRole, "command" },
        { MemoryMBRole, "memoryMB" },
        { IsDevRole, "isDev" },
        { IsProtectedRole, "isProtected" },
        { EntryIdRole, "entryId" },
        { EntryRole, "entry" },
        { ContainerEngineRole, "containerEngine" },
        { ContainerIdRole, "containerId" },
        { ContainerNameRole, "containerName" },
        { ContainerImageRole, "containerImage" },
        { OwnerCountRole, "ownerCount" },
    };
}

// For example, rows A B C and wanted C A D: B is removed first, C moves from 1 to 0, A is then
// already in place at 1, and D is inserted at 2.
void TarnwickPortListModel::setEntries(const QList<PortEntry> &entries)
{
    const qsizetype countBefore = m_rows.size();
    removeRowsMissingFrom(entries);

    // Every remaining row's id is in `entries`; walk the wanted order and bring each row into
    // place. Ids are unique within one scan; should one repeat, the first free row of that id
    // is taken and the rest are inserted or removed as rows of their own.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const PortEntry &wanted = entries.at(i);
        const RowKey key = keyOf(wanted);
        qsizetype found = -1;
        // Rows before i are already settled, so the search starts at i. When the order has not
        // changed, the first comparison hits.
        for (qsizetype j = i; j < m_rows.size(); ++j) {
            if (keyOf(m_rows.at(j)) == key) {
                found = j;
                break;
            }
        }
        if (found < 0) {
            beginInsertRows({}, int(i), int(i));
            m_rows.insert(i, wanted);
            endInsertRows();
            continue;
        }
        if (found != i) {
            // The row only ever moves up (i is less than found), so i is the right destination
            // both for beginMoveRows, which counts rows as they were before the move, and for
            // QList::move.
            beginMoveRows({}, int(found), int(found), {}, int(i));
            m_rows.move(found, i);
            endMoveRows();
        }
        updateRow(i, wanted);
    }
    // The first entries.size() rows now match the list. What is left over comes from a key that
    // the old rows held more often than the new list does.
    if (m_rows.size() > entries.size()) {
        beginRemoveRows({}, int(entries.size()), int(m_rows.size() - 1));
        m_rows.resize(entries.size());
        endRemoveRows();
    }

    // Compared once, after all rows are settled: one row gone and another added leaves the count
    // alone and emits nothing.
    if (m_rows.size() != countBefore)
        Q_EMIT countChanged();
}

void TarnwickPortListModel::removeRowsMissingFrom(const QList<PortEntry> &entries)
{
    QSet<RowKey> wanted;
    wanted.reserve(entries.size());
    for (const PortEntry &entry : entries)
        wanted.insert(keyOf(entry));

    // From the end, one signal per run of adjacent rows, so earlier row numbers stay valid.
    qsizetype row = m_rows.size() - 1;
    while (row >= 0) {
        if (wanted.contains(keyOf(m_rows.at(row)))) {
            --row;
            continue;
        }
        // With rows 0 to 4 and 1, 2 and 4 missing, this removes 4 to 4, keeps 3, then removes 1 to
        // 2 in one step.
        const qsizetype last = row;
        while (row > 0 && !wanted.contains(keyOf(m_rows.at(row - 1))))
            --row;
        beginRemoveRows({}, int(row), int(last));
        m_rows.remove(row, last - row + 1);
        endRemoveRows();
        --row;
    }
}

void TarnwickPortListModel::updateRow(qsizetype row, const PortEntry &entry)
{
    if (m_rows.at(row) == entry)
        return;
    // Must run before the assignment below, which overwrites the old values it compares with.
    const QList<int> roles = changedRoles(m_rows.at(row), entry);
    m_rows[row] = entry;
    const QModelIndex at = index(int(row));
    Q_EMIT dataChanged(at, at, roles);
}
