/*
 * Defines the three categories, each enabled from warning level up.
 */
#include "TarnwickLogging.h"

Q_LOGGING_CATEGORY(lcScan, "tarnwick.scan", QtWarningMsg)
Q_LOGGING_CATEGORY(lcState, "tarnwick.state", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStop, "tarnwick.stop", QtWarningMsg)
