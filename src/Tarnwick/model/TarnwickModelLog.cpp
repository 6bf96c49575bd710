/*
 * Defines the tarnwick.model logging category, with warnings and worse enabled by default.
 */
#include "TarnwickModelLog.h"

Q_LOGGING_CATEGORY(lcTarnwickModel, "tarnwick.model", QtWarningMsg)
