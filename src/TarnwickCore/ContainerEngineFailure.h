#pragma once

#include <QString>

// Why a request to an engine got no usable answer: the socket it went to and the reason in words,
// the system's own where there is one ("Permission denied", "No such file or directory"), else
// "timed out" or what the engine or the reply was wrong about.
struct ContainerEngineFailure {
    QString socket;
    QString reason;
    int systemError = 0; // the errno behind `reason`, 0 when there is none

    // "<socket>: <reason>"
    QString text() const { return socket + QStringLiteral(": ") + reason; }
    bool operator==(const ContainerEngineFailure &) const = default;
};
