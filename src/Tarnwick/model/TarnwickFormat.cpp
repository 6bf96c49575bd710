#include "TarnwickFormat.h"

#include <cstdio>

QString TarnwickFormat::processDetail(int pid, double memoryMB)
{
    // The C library's printf, not QString::asprintf, which rounds exact halves away from zero.
    char memory[64];
    std::snprintf(memory, sizeof memory, "%.0f", memoryMB);
    return QStringLiteral("PID %1 \u00B7 %2 MB").arg(pid).arg(QString::fromLatin1(memory));
}
