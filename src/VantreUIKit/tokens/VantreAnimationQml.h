#pragma once

#include "VantreAnimation.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One of the kit's animations as a QML value: `enabled` false and `duration` 0 when the animation is absent
// (reduced motion), otherwise true and the duration in milliseconds (QML's unit).
class VantreAnimationQml {
    Q_GADGET
    QML_VALUE_TYPE(vantreAnimation)
    Q_PROPERTY(bool enabled READ enabled CONSTANT FINAL)
    Q_PROPERTY(int duration READ duration CONSTANT FINAL)

public:
    VantreAnimationQml() = default;
    explicit VantreAnimationQml(const std::optional<VantreAnimation> &animation)
        : m_enabled(animation.has_value())
        , m_duration(animation ? animation->durationMs() : 0)
    {
    }

    bool enabled() const { return m_enabled; }
    int duration() const { return m_duration; }

    bool operator==(const VantreAnimationQml &) const = default;

private:
    bool m_enabled = false;
    int m_duration = 0;
};
