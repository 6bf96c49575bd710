/*
 * Decides which ports count as development servers, puts entries in display order and reads
 * process-table lines into a pid, a memory size and a command. Both line parsers start with the
 * same pid step, so they agree on the pid, but the full one also rejects a line whose memory
 * column does not parse. Sorting relies on isDev having been set on the entries beforehand.
 */
#include "PortLogic.h"

#include "NumberText.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr std::array<qint64, 11> kDevPorts { 80, 443, 3306, 4321, 5174, 5175, 5432, 6379, 8787, 11434, 27017 };

// Matched as substrings of the lower-cased short name, in this order.
constexpr std::array<const char *, 16> kDevProcessNames { "node", "python", "ruby", "go", "cargo", "rust", "vite",
    "next", "bun", "deno", "postgres", "redis", "docker", "ollama", "workerd", "uvicorn" };

struct Rank {
    qint64 port;
    int rank;
};
constexpr std::array<Rank, 15> kRanks { { { 3000, 0 }, { 3001, 1 }, { 4000, 2 }, { 4321, 3 }, { 5173, 4 }, { 5174, 5 },
    { 5175, 6 }, { 5432, 7 }, { 8000, 8 }, { 8080, 9 }, { 8787, 10 }, { 9222, 11 }, { 11434, 12 }, { 80, 13 },
    { 443, 14 } } };
// Must stay above the highest rank in the table, 14, so that unlisted ports sort after the listed
// ones.
constexpr int kUnlistedRank = 20;

// Trimming uses the narrow set: space separators and the horizontal tab, never line breaks.
bool isTrimSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QStringView trimSpaces(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimSpace(text[begin]))
        ++begin;
    while (end > begin && isTrimSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// Column boundaries are any Unicode white space, line breaks included.
qsizetype firstWhiteSpace(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isSpace())
            return i;
    }
    return -1;
}

// The process-id column of a ps line and what follows it, untrimmed.
struct PidColumn {
    qint32 pid;
    // A view into the caller's line, valid only as long as that text lives.
    QStringView rest;
};

std::optional<PidColumn> pidColumn(QStringView line)
{
    // Leading padding has to go first, or the first white space would be at 0 and the pid text
    // empty. "  812 2048 node" gives 812 and the rest " 2048 node".
    const QStringView t = trimSpaces(line);
    const qsizetype pidEnd = firstWhiteSpace(t);
    if (pidEnd < 0)
        return std::nullopt;
    const std::optional<qint64> pid = NumberText::parseInteger(t.first(pidEnd), INT32_MIN, INT32_MAX);
    if (!pid)
        return std::nullopt;
    return PidColumn { qint32(*pid), t.sliced(pidEnd) };
}

} // namespace

namespace PortLogic {

bool isDevPort(qint64 port, const QString &process)
{
    if (port >= 3000 && port <= 9999)
        return true;
    if (std::find(kDevPorts.cbegin(), kDevPorts.cend(), port) != kDevPorts.cend())
        return true;
    if ((port >= 1420 && port <= 1499) || (port >= 2000 && port <= 2999))
        return true;
    if (process.isEmpty())
        return false;
    const QString lower = process.toLower();
    // A substring is enough: "Python3.12" counts through "python", and a short entry such as "go"
    // also matches inside longer names.
    return std::any_of(kDevProcessNames.cbegin(), kDevProcessNames.cend(),
        [&](const char *name) { return lower.contains(QLatin1String(name)); });
}

int priorityRank(qint64 port)
{
    const auto it = std::find_if(kRanks.cbegin(), kRanks.cend(), [port](const Rank &r) { return r.port == port; });
    return it == kRanks.cend() ? kUnlistedRank : it->rank;
}

QList<PortEntry> sortEntries(const QList<PortEntry> &entries)
{
    QList<PortEntry> sorted = entries;
    // Rank decides first, so 5432 (rank 7) precedes 9000 (rank 20). Unlisted ports tie at 20,
    // where development servers come first, then lower ports. Stability keeps the input order of
    // entries that tie on all three.
    std::stable_sort(sorted.begin(), sorted.end(), [](const PortEntry &a, const PortEntry &b) {
        const int rankA = priorityRank(a.port);
        const int rankB = priorityRank(b.port);
        if (rankA != rankB)
            return rankA < rankB;
        if (a.isDev != b.isDev)
            return a.isDev;
        return a.port < b.port;
    });
    return sorted;
}

std::optional<qint32> parsePSLinePid(QStringView line)
{
    if (const std::optional<PidColumn> column = pidColumn(line))
        return column->pid;
    return std::nullopt;
}

std::optional<ProcessLine> parsePSLine(const QString &line)
{
    const std::optional<PidColumn> column = pidColumn(line);
    if (!column)
        return std::nullopt;

    const QStringView r = trimSpaces(column->rest);
    if (r.isEmpty())
        return std::nullopt;
    const qsizetype memoryEnd = firstWhiteSpace(r);
    // A line that ends after the memory column is still valid and gets an empty command.
    const QStringView memoryText = memoryEnd < 0 ? r : r.first(memoryEnd);
    const QStringView command = memoryEnd < 0 ? QStringView() : trimSpaces(r.sliced(memoryEnd));

    const std::optional<double> kib = NumberText::parseDecimal(memoryText);
    if (!kib)
        return std::nullopt;
    return ProcessLine { column->pid, memoryMBFromKiB(*kib), command.toString() };
}

double memoryMBFromKiB(double kib)
{
    // The factor is 1/1024, exact in binary. 52480 KiB is 51.25 MiB, scaled to 512.5, rounded to
    // 513 and returned as 51.3.
    return std::round(kib * 0.0009765625 * 10) / 10;
}

} // namespace PortLogic
