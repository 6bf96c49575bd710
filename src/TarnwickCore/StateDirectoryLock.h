#pragma once

#include <QString>

#include <chrono>

// Serialises the changes of every process that shares one state directory: held while one of them
// re-reads, changes and writes the state file, so no writer replaces the file with a list that
// misses another's change. An flock on "state.lock" in that directory; the kernel releases it when
// this object goes or its process ends, however it ends.
class StateDirectoryLock {
public:
    // Waits up to `wait` for the lock. The directory must exist.
    StateDirectoryLock(const QString &directory, std::chrono::milliseconds wait);
    ~StateDirectoryLock();
    StateDirectoryLock(const StateDirectoryLock &) = delete;
    StateDirectoryLock &operator=(const StateDirectoryLock &) = delete;

    bool isHeld() const { return m_fd >= 0; }
    // Why the lock is not held, for the user.
    QString errorText() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};
