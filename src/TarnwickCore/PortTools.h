#pragma once

#include <QString>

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

    // Each tool resolved to the first existing executable of a fixed list; never a PATH search.
    static PortTools system();
};
