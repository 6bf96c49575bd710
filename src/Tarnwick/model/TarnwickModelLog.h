#pragma once

#include <QLoggingCategory>

// The model's log: scans that failed, results dropped as out of date. Quiet unless turned on
// (QT_LOGGING_RULES="tarnwick.model=true").
Q_DECLARE_LOGGING_CATEGORY(lcTarnwickModel)
