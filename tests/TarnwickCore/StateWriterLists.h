#pragma once

#include <QList>
#include <QtGlobal>

// The two lists that tarnwick-state-writer stores in turn. They differ in length, so a
// torn write of either one can never read back as the other.
namespace StateWriterLists {

inline QList<qint64> first()
{
    QList<qint64> ports;
    for (qint64 i = 0; i < 1000; ++i)
        ports.append(1000 + i);
    return ports;
}

inline QList<qint64> second()
{
    QList<qint64> ports;
    for (qint64 i = 0; i < 3000; ++i)
        ports.append(70000 + 2 * i);
    return ports;
}

} // namespace StateWriterLists
