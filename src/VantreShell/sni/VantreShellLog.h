#pragma once

#include <QLoggingCategory>

// The desktop shell's log (category "tarnwick.shell"): the status item's bus, its registration with the
// watcher and whether a host shows it. Quiet unless turned on (QT_LOGGING_RULES="tarnwick.shell=true").
Q_DECLARE_LOGGING_CATEGORY(lcVantreShell)
