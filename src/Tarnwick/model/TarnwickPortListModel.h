#pragma once

#include "PortRecords.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The listed entries as rows keyed by PortEntry::id(). A new list is applied by removing,
// moving, inserting and changing rows, never by a reset, so a delegate whose entry keeps its
// id survives a refresh together with its hover state, tooltip and open menu.
class TarnwickPortListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The rows are TarnwickModel.portList")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)

public:
    enum Role {
        PortRole = Qt::UserRole + 1,
        PidRole,
        ProcessRole,
        CommandRole,
        MemoryMBRole,
        IsDevRole,
        IsProtectedRole,
        EntryIdRole,
        EntryRole, // the whole entry as a TarnwickPortEntry, for the model's actions
        // The publishing container's engine, id, name and image; "" for a host process.
        ContainerEngineRole,
        ContainerIdRole,
        ContainerNameRole,
        ContainerImageRole,
        OwnerCountRole, // processes holding the port (TarnwickPortEntry::ownerCount)
    };
    Q_ENUM(Role)

    explicit TarnwickPortListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<PortEntry> &entries() const { return m_rows; }

    // Makes the rows equal to `entries`, in that order.
    void setEntries(const QList<PortEntry> &entries);

Q_SIGNALS:
    void countChanged();

private:
    void removeRowsMissingFrom(const QList<PortEntry> &entries);
    void updateRow(qsizetype row, const PortEntry &entry);

    QList<PortEntry> m_rows;
};
