/*
 * Adds container details to a scan's rows and remembers one survey, filed under a text of the
 * candidate listeners. annotate compares that text with the remembered one, takes a new survey
 * only when they differ, and hands the containers to ContainerMatch::apply. Failed requests are
 * remembered with the rest, so an unchanged scan does not repeat them.
 */
#include "ContainerLookup.h"

#include "ContainerMatch.h"

namespace {

// The candidate listeners as a text: port, pid and addresses of each, in the scan's order.
QString candidatesKey(const QList<PortEntry> &entries)
{
    QString key;
    for (const PortEntry &entry : entries) {
        if (!ContainerMatch::isCandidate(entry))
            continue;
        key += QString::number(entry.port) + u'-' + QString::number(entry.pid) + u'@' + entry.addresses.join(u',')
            + u';';
    }
    return key;
}

} // namespace

ContainerLookup::ContainerLookup(SocketList sockets, std::chrono::milliseconds listingLimit)
    : m_sockets(std::move(sockets))
    , m_listingLimit(listingLimit)
{
}

QList<PortEntry> ContainerLookup::annotate(const QList<PortEntry> &entries)
{
    if (!m_sockets)
        return entries;
    const QString key = candidatesKey(entries);
    // Without candidates nothing is asked, and the remembered survey and its key stay as they
    // were.
    if (key.isEmpty())
        return entries;
    ContainerSurvey survey;
    bool known = false;
    {
        std::lock_guard guard(m_lock);
        known = m_askedFor == key;
        if (known)
            survey = m_survey;
    }
    if (!known) {
        // Two threads may both get here and ask; key and survey are stored under one lock, so they
        // still belong together.
        survey = ContainerSurvey::take(m_sockets(), m_listingLimit);
        std::lock_guard guard(m_lock);
        m_askedFor = key;
        m_survey = survey;
    }
    return ContainerMatch::apply(entries, survey.containers);
}

ContainerSurvey ContainerLookup::surveyNow()
{
    if (!m_sockets)
        return {};
    ContainerSurvey survey = ContainerSurvey::take(m_sockets(), m_listingLimit);
    std::lock_guard guard(m_lock);
    // The next annotate asks again: the listeners this answer is for are not known here.
    m_askedFor.reset();
    m_survey = survey;
    return survey;
}

ContainerSurvey ContainerLookup::lastSurvey() const
{
    std::lock_guard guard(m_lock);
    return m_survey;
}
