/*
 * Defines the log category, with warnings and above enabled by default.
 */
#include "VantreShellLog.h"

Q_LOGGING_CATEGORY(lcVantreShell, "tarnwick.shell", QtWarningMsg)
