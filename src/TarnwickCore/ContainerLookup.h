#pragma once

#include "ContainerEngineSocket.h"
#include "ContainerSurvey.h"
#include "PortRecords.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

// The scanner's way to the container engines. Engines are asked only when a scan holds a listener
// that one of them could explain (see ContainerMatch::isCandidate), and then only when the set of such
// listeners differs from the last time they were asked: a scan that finds the same forwarders on the
// same ports reuses the last answers. Safe from any thread; the lock is never held during a request.
class ContainerLookup {
public:
    using SocketList = std::function<QList<ContainerEngineSocket>()>;

    // No sockets: never asks anything (a scanner on stand-in tools).
    explicit ContainerLookup(SocketList sockets = {}, std::chrono::milliseconds listingLimit = std::chrono::seconds(1));

    bool isEnabled() const { return bool(m_sockets); }

    // `entries` as ContainerMatch::apply leaves them, after the engines' answers.
    QList<PortEntry> annotate(const QList<PortEntry> &entries);
    // Asks every engine now, whatever was asked before, and keeps the answer for the next annotate.
    ContainerSurvey surveyNow();
    // The answer that the last annotate or surveyNow used; empty before the first.
    ContainerSurvey lastSurvey() const;

private:
    const SocketList m_sockets;
    const std::chrono::milliseconds m_listingLimit;
    mutable std::mutex m_lock;
    std::optional<QString> m_askedFor; // the candidates' key the last survey was taken for
    ContainerSurvey m_survey;
};
