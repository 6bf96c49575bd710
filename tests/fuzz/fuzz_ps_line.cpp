// One line of the ps listing. A line that parses, printed back as ps would print it, parses to the
// same process, memory and command.
#include "FuzzCheck.h"
#include "PortLogic.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<ProcessLine> parsed = PortLogic::parsePSLine(line);
    const std::optional<qint32> pid = PortLogic::parsePSLinePid(line);
    if (!pid)
        FUZZ_CHECK(!parsed);
    if (!parsed)
        return 0;
    FUZZ_CHECK(*pid == parsed->pid);
    FUZZ_CHECK(std::isfinite(parsed->memoryMB));
    FUZZ_CHECK(std::round(parsed->memoryMB * 10) / 10 == parsed->memoryMB);

    const double kib = parsed->memoryMB * 1024;
    QString printed = QString::number(parsed->pid) + QLatin1Char(' ') + QString::number(kib, 'g', 17);
    if (!parsed->command.isEmpty())
        printed += QLatin1Char(' ') + parsed->command;
    const std::optional<ProcessLine> again = PortLogic::parsePSLine(printed);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->pid == parsed->pid);
    FUZZ_CHECK(again->memoryMB == parsed->memoryMB);
    FUZZ_CHECK(again->command == parsed->command);
    return 0;
}
