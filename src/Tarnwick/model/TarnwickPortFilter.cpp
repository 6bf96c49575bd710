#include "TarnwickPortFilter.h"

#include <algorithm>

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

} // namespace

QList<PortEntry> TarnwickPortFilter::apply(const QList<PortEntry> &entries, int tab, const QString &query)
{
    const QString needle = stripSpacesAndTabs(query).toLower();
    QList<PortEntry> kept;
    for (const PortEntry &entry : entries) {
        if (tab == 0 && !entry.isDev)
            continue;
        if (!needle.isEmpty() && !QString::number(entry.port).contains(needle)
            && !entry.process.toLower().contains(needle) && !entry.command.toLower().contains(needle)
            && !std::any_of(entry.addresses.cbegin(), entry.addresses.cend(),
                [&](const QString &address) { return address.toLower().contains(needle); }))
            continue;
        kept.append(entry);
    }
    return kept;
}
