#pragma once

#include "ContainerEngineSocket.h"

#include <QList>
#include <QString>

#include <functional>

// Absolute paths of the three system tools the scanner runs.
struct PortTools {
    QString lsof;
    QString ps;
    QString kill;
    // Whether a scan adds the listeners of other users from the kernel's socket list. Off unless asked
    // for, so a scanner on stand-in tools lists exactly what their listings say, whatever else listens
    // on the machine; system() turns it on.
    bool otherUsers = false;
    // Whether a stop signals through a pidfd, with `kill` only where the kernel refuses pidfds. Off unless
    // asked for, so a stand-in kill is the one that runs; system() turns it on.
    bool pidfds = false;
    // The container engines' sockets to ask about forwarders, in order; none when empty (again so that a
    // scanner on stand-in tools asks no engine of the machine). system() gives ContainerEngineSocket's.
    std::function<QList<ContainerEngineSocket>()> engineSockets {};

    // Each tool resolved to the first existing executable of a fixed list; never a PATH search.
    static PortTools system();
};
