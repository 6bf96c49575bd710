#pragma once

#include <chrono>

// The longest each kind of tool run may take before the runner kills it and the run counts as
// failed. Generous on purpose: a listing normally ends in tens of milliseconds, and a limit only
// has to catch a tool that will never end (an lsof stuck on a dead network mount). Tests shorten
// them through PortTools.
struct ToolTimeLimits {
    std::chrono::milliseconds listing = std::chrono::seconds(10); // lsof and ps: the scan and the owner check
    std::chrono::milliseconds kill = std::chrono::seconds(5); // the kill tool of a stop
    // A container engine's answer: its list of containers, and a stop or kill (whose grace period of
    // ten seconds the engine waits out before it kills).
    std::chrono::milliseconds engineListing = std::chrono::seconds(1);
    std::chrono::milliseconds engineStop = std::chrono::seconds(15);
};
