#pragma once

// An ease-out animation of a given duration. "No animation" is an absent value: the change applies at once.
struct VantreAnimation {
    double duration = 0.0; // seconds
    int durationMs() const { return int(duration * 1000.0 + 0.5); }
    bool operator==(const VantreAnimation &) const = default;
};
