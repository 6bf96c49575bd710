#pragma once

// The core's logging categories, one per area. Quiet by default: the core logs at info level, which
// shows only when asked for, as in QT_LOGGING_RULES="tarnwick.*=true" (or one area, "tarnwick.stop=true").
// The app and the shell declare their own (tarnwick.shell, ...) beside these.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcScan) // tarnwick.scan: tool runs, discovery and its fallbacks
Q_DECLARE_LOGGING_CATEGORY(lcState) // tarnwick.state: the state file and its lock
Q_DECLARE_LOGGING_CATEGORY(lcStop) // tarnwick.stop: signals sent to listeners, and how
