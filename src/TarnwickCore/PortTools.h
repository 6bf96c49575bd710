#pragma once

#include "ContainerEngineSocket.h"

#include <QList>
#include <QString>

#include <functional>

// Absolute paths of the three system tools the scanner runs, and which way a scan finds the listeners.
struct PortTools {
    // The way a scan tries first. The kernel's socket list and /proc answer in a fraction of lsof and
    // ps's time and list the same entries; lsof and ps then serve only where the kernel's list or /proc
    // cannot be read. Stand-in tools are what a caller means to be asked, so with them the tools come
    // first, and the kernel's list and /proc serve only where no lsof is installed.
    enum class Discovery { kernelFirst, toolsFirst };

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
    Discovery discovery = Discovery::toolsFirst;

    // Each tool resolved to the first existing executable of a fixed list; never a PATH search. A caller
    // that puts stand-ins in place of some of them asks for toolsFirst.
    static PortTools system(Discovery discovery = Discovery::kernelFirst);
};
