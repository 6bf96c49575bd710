#include "TarnwickPortFilter.h"

#include <algorithm>
#include <optional>

namespace {

// Only spaces and tabs count as padding: a line break typed into the field is kept.
QString stripSpacesAndTabs(const QString &text)
{
    const auto isPadding = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isPadding(text[begin]))
        ++begin;
    while (end > begin && isPadding(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// The number that `text` spells in ASCII digits alone, if it does and fits.
std::optional<qint64> digitsValue(QStringView text)
{
    if (text.isEmpty() || text.size() > 10
        || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    return text.toLongLong();
}

bool ownedBy(const PortEntry &entry, qint64 pid)
{
    return entry.hasProcess() && (entry.pid == pid || entry.pids.contains(qint32(pid)));
}

bool matches(const PortEntry &entry, const QString &needle)
{
    if (needle.isEmpty())
        return true;
    // ":3000" is a port, exactly: not 13000, not a command that mentions it.
    if (needle.startsWith(u':')) {
        if (const std::optional<qint64> port = digitsValue(QStringView(needle).mid(1)))
            return entry.port == *port;
    }
    if (const std::optional<qint64> number = digitsValue(needle); number && ownedBy(entry, *number))
        return true;
    return QString::number(entry.port).contains(needle) || entry.process.toLower().contains(needle)
        || entry.command.toLower().contains(needle)
        || std::any_of(entry.addresses.cbegin(), entry.addresses.cend(),
            [&](const QString &address) { return address.toLower().contains(needle); });
}

} // namespace

QList<PortEntry> TarnwickPortFilter::apply(const QList<PortEntry> &entries, int tab, const QString &query)
{
    const QString needle = stripSpacesAndTabs(query).toLower();
    QList<PortEntry> kept;
    for (const PortEntry &entry : entries) {
        if (tab == 0 && !entry.isDev)
            continue;
        if (matches(entry, needle))
            kept.append(entry);
    }
    return kept;
}
