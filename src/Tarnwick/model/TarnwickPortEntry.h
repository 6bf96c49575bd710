#pragma once

#include "PortRecords.h"

#include <QObject>
#include <QtGlobal>

#include <QtQml/qqmlregistration.h>
#include <algorithm>

// A port entry as a QML value. Rows carry it and hand it back to the model's actions, so an
// action names the port and process its row showed, whatever a refresh has done to the list
// in the meantime; a row index could point at another process by then.
class TarnwickPortEntry {
    Q_GADGET
    QML_VALUE_TYPE(portEntry)
    // A QML number: QML has no 64-bit integer type, and a double holds every port exactly.
    Q_PROPERTY(double port READ portNumber CONSTANT FINAL)
    Q_PROPERTY(int pid READ pid CONSTANT FINAL)
    Q_PROPERTY(QString process READ process CONSTANT FINAL)
    Q_PROPERTY(QString command READ command CONSTANT FINAL)
    Q_PROPERTY(double memoryMB READ memoryMB CONSTANT FINAL)
    Q_PROPERTY(bool isDev READ isDev CONSTANT FINAL)
    Q_PROPERTY(bool isProtected READ isProtected CONSTANT FINAL)
    Q_PROPERTY(QString entryId READ entryId CONSTANT FINAL)
    Q_PROPERTY(QStringList addresses READ addresses CONSTANT FINAL)
    Q_PROPERTY(QString user READ user CONSTANT FINAL)
    Q_PROPERTY(QString cwd READ cwd CONSTANT FINAL)
    // False for another user's listener, whose process cannot be seen or stopped.
    Q_PROPERTY(bool hasProcess READ hasProcess CONSTANT FINAL)
    Q_PROPERTY(bool reachableFromNetwork READ reachableFromNetwork CONSTANT FINAL)
    // The container that publishes the port, where an engine said so; the strings are "" for a host process.
    Q_PROPERTY(bool isContainer READ isContainer CONSTANT FINAL)
    Q_PROPERTY(QString containerEngine READ containerEngine CONSTANT FINAL)
    Q_PROPERTY(QString containerId READ containerId CONSTANT FINAL)
    Q_PROPERTY(QString containerName READ containerName CONSTANT FINAL)
    Q_PROPERTY(QString containerImage READ containerImage CONSTANT FINAL)
    // An engine's forwarder holds the port, whether or not an engine said which container it serves.
    Q_PROPERTY(bool isForwarded READ isForwarded CONSTANT FINAL)
    // How many processes hold the port: 1 for a plain server, master and workers for a pre-fork one,
    // 0 for another user's listener.
    Q_PROPERTY(int ownerCount READ ownerCount CONSTANT FINAL)

public:
    TarnwickPortEntry() = default;
    // Implicit, so C++ callers pass a PortEntry wherever the model takes one of these.
    TarnwickPortEntry(const PortEntry &entry) // NOLINT(google-explicit-constructor)
        : m_entry(entry)
    {
    }

    const PortEntry &entry() const { return m_entry; }

    qint64 port() const { return m_entry.port; }
    double portNumber() const { return double(m_entry.port); }
    int pid() const { return m_entry.pid; }
    QString process() const { return m_entry.process; }
    QString command() const { return m_entry.command; }
    double memoryMB() const { return m_entry.memoryMB; }
    bool isDev() const { return m_entry.isDev; }
    bool isProtected() const { return m_entry.isProtected; }
    QString entryId() const { return m_entry.id(); }
    QStringList addresses() const { return m_entry.addresses; }
    QString user() const { return m_entry.user; }
    QString cwd() const { return m_entry.cwd; }
    bool hasProcess() const { return m_entry.hasProcess(); }
    bool reachableFromNetwork() const { return m_entry.isReachableFromNetwork(); }
    bool isContainer() const { return m_entry.container.has_value(); }
    QString containerEngine() const { return m_entry.container ? m_entry.container->engine : QString(); }
    QString containerId() const { return m_entry.container ? m_entry.container->id : QString(); }
    QString containerName() const { return m_entry.container ? m_entry.container->name : QString(); }
    QString containerImage() const { return m_entry.container ? m_entry.container->image : QString(); }
    bool isForwarded() const { return m_entry.isForwarded; }
    int ownerCount() const { return ownerCountOf(m_entry); }
    // A container's row counts as one owner: the processes holding its port are the engine's forwarders
    // (docker-proxy's IPv4 and IPv6 pair), which are not the server.
    static int ownerCountOf(const PortEntry &entry)
    {
        if (entry.container)
            return 1;
        return entry.hasProcess() ? int(std::max<qsizetype>(1, entry.pids.size())) : 0;
    }

    bool operator==(const TarnwickPortEntry &other) const { return m_entry == other.m_entry; }

private:
    PortEntry m_entry;
};
