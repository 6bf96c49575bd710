/*
 * Brings the addresses found in socket names and in the kernel's list to one spelling, and tests
 * for loopback on the parsed bytes instead of the text.
 */
#include "PortAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace PortAddress {

QString fromSocketName(QStringView name)
{
    const qsizetype colon = name.lastIndexOf(u':');
    if (colon <= 0)
        return QString();
    QStringView address = name.first(colon);
    if (address.size() >= 2 && address.front() == u'[' && address.back() == u']')
        address = address.sliced(1, address.size() - 2);
    return address.toString();
}

QString fromNumeric(const QString &numeric)
{
    if (numeric == u"0.0.0.0" || numeric == u"::")
        return QString(kWildcard);
    return numeric;
}

bool isLoopback(const QString &address)
{
    const QByteArray text = address.toLatin1();
    in_addr v4 {};
    if (::inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6 {};
    if (::inet_pton(AF_INET6, text.constData(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

} // namespace PortAddress
