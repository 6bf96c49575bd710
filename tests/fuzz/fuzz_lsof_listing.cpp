// The lsof field listing and its join with the ps process table (the join that discovery from
// /proc shares). Input: the lsof output, a NUL
// byte, then the ps output (no NUL: all of it is the lsof output and ps printed nothing).
#include "FuzzCheck.h"
#include "PortDiscovery.h"
#include "PortLogic.h"

#include <QByteArray>
#include <QSet>
#include <QStringTokenizer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = bytes.indexOf('\0');
    const QString lsof = QString::fromUtf8(split < 0 ? bytes : bytes.left(split));
    const QString ps = split < 0 ? QString() : QString::fromUtf8(bytes.mid(split + 1));

    // The table a scan builds for the listed pids is the whole table cut down to them.
    const QSet<qint32> pids = PortDiscovery::listedPids(lsof);
    const ProcessTable whole = PortDiscovery::parseProcessTable(ps);
    const ProcessTable table = PortDiscovery::parseProcessTable(ps, pids);
    for (auto it = whole.cbegin(); it != whole.cend(); ++it) {
        const auto found = table.constFind(it.key());
        FUZZ_CHECK((found != table.cend()) == pids.contains(it.key()));
        if (found != table.cend())
            FUZZ_CHECK(found->memoryMB == it->memoryMB && found->command == it->command);
    }
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        FUZZ_CHECK(whole.contains(it.key()));

    const QList<PortEntry> entries = PortDiscovery::parseListeners(lsof, table);
    FUZZ_CHECK(PortLogic::sortEntries(entries) == entries);
    // The listing's sockets joined on their own give the same entries as the listing does.
    const QList<OwnedSocket> sockets = PortDiscovery::parseOwnedSockets(lsof);
    FUZZ_CHECK(PortDiscovery::joinListeners(sockets, table) == entries);
    for (const OwnedSocket &socket : sockets)
        FUZZ_CHECK(pids.contains(socket.pid));
    qsizetype socketLines = 0;
    for (const QStringView line : qTokenize(lsof, QLatin1Char('\n'), Qt::SkipEmptyParts))
        socketLines += line.front() == QLatin1Char('n');
    FUZZ_CHECK(entries.size() <= socketLines);

    QSet<QString> ids;
    for (const PortEntry &e : entries) {
        FUZZ_CHECK(e.port >= 80);
        FUZZ_CHECK(pids.contains(e.pid));
        FUZZ_CHECK(!e.isProtected);
        FUZZ_CHECK(!e.process.isEmpty());
        FUZZ_CHECK(e.isDev == PortLogic::isDevPort(e.port, e.process));
        FUZZ_CHECK(!ids.contains(e.id()));
        ids.insert(e.id());
        const auto known = table.constFind(e.pid);
        if (known != table.cend()) {
            FUZZ_CHECK(e.memoryMB == known->memoryMB && e.command == known->command);
        } else {
            FUZZ_CHECK(e.memoryMB == 0);
            FUZZ_CHECK(e.command == e.process || (e.command.isEmpty() && e.process == QLatin1String("process")));
        }
    }
    return 0;
}
