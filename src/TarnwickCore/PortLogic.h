#pragma once

#include "PortRecords.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// One parsed line of the process table.
struct ProcessLine {
    qint32 pid = 0;
    double memoryMB = 0;
    QString command;
};

// Pure rules: which listeners are development servers, display order, process-table lines.
namespace PortLogic {
bool isDevPort(qint64 port, const QString &process);
int priorityRank(qint64 port);
QList<PortEntry> sortEntries(const QList<PortEntry> &entries);
std::optional<ProcessLine> parsePSLine(const QString &line);
// Resident memory as the rows show it: KiB to MiB with one decimal, halves away from zero.
double memoryMBFromKiB(double kib);
// The process id of a ps line by the same rule, without reading the rest of the line; nothing where
// parsePSLine would find no process id.
std::optional<qint32> parsePSLinePid(QStringView line);
} // namespace PortLogic
