#pragma once

// While it lives, a platform plugin that cannot reach its display (DISPLAY names no server) ends the process
// with TarnwickDisplayCheck's message and status 1, in place of Qt's abort.
class TarnwickDisplayGuard {
public:
    TarnwickDisplayGuard();
    ~TarnwickDisplayGuard();
    TarnwickDisplayGuard(const TarnwickDisplayGuard &) = delete;
    TarnwickDisplayGuard &operator=(const TarnwickDisplayGuard &) = delete;
};
