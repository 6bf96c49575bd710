#pragma once

#include "PortRecords.h"

#include <QList>
#include <QString>

// What the popover lists for a tab and a search text.
namespace TarnwickPortFilter {

// Tab 0 keeps the development servers, any other tab keeps every entry. The query, stripped
// of surrounding spaces and tabs and lowered, then keeps the entries whose port in decimal,
// lowered process name, lowered command or one of its addresses ("127.0.0.1", "::1", "*") contains
// it, and, for a query of digits, the entries one of whose processes has that pid. A query ":N"
// (digits after the colon) keeps the entries on port N alone, as people write a port. An empty
// query keeps them all.
// The order of `entries` stays.
QList<PortEntry> apply(const QList<PortEntry> &entries, int tab, const QString &query);

} // namespace TarnwickPortFilter
