#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

// The values discovery passes between the listings, the process table and the entries.

// One row of the process table: resident memory in MiB and the full command line.
struct ProcessInfo {
    double memoryMB = 0;
    QString command;
};

// Process id to its row; a later line for the same id replaces the earlier one.
using ProcessTable = QHash<qint32, ProcessInfo>;

// One listening socket of one process, as a listing names it: the owner's pid, its short name as
// the listing spells it (possibly empty) and the port.
struct OwnedSocket {
    qint32 pid = 0;
    QString name;
    qint64 port = 0;
    QString address; // as lsof writes it: "127.0.0.1", "::1", "*" for a wildcard; "" when not given
};
