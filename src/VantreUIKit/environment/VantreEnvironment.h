#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>

class QQuickItem;
class QQuickWindow;

// The kit's view environment: colour scheme, increased contrast, reduced motion, reduced transparency and the
// preview flag, as an attached object that a subtree inherits, like a theme.
//
//     Item {
//         VantreEnvironment.dark: true            // this item and everything below it render dark
//         VantreCard { ... }                        // reads VantreEnvironment.dark == true
//         Item { VantreEnvironment.dark: false }   // ... unless a descendant sets it again
//     }
//
// A value set on an object applies to it and its whole subtree; an unset value comes from the nearest ancestor
// that has an environment: the parent item, then (at the root of a scene) the window, then, for objects that
// are not items, the QObject parent. A popup (menu, tooltip) inherits from the item it belongs to, and so do
// the items it shows, although they live in the window's overlay. With no ancestor setting it, dark,
// increasedContrast, reduceMotion and reduceTransparency follow the desktop (VantreDesktopSettings) and
// previewOpaque is false. Assigning
// `undefined` (RESET) makes a value inherit again. From C++, VantreEnvironment::of(window) sets values for a
// whole window, so two windows in one process can render in different schemes.
//
// Ancestry is watched at the environment's own object: a change of its parent item or window, and a newer
// environment made on an ancestor, are picked up; reparenting an ancestor that itself has no environment is not.
class VantreEnvironment : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("VantreEnvironment is an attached property")
    QML_ATTACHED(VantreEnvironment)
    Q_PROPERTY(bool dark READ dark WRITE setDark RESET resetDark NOTIFY darkChanged)
    Q_PROPERTY(bool increasedContrast READ increasedContrast WRITE setIncreasedContrast RESET resetIncreasedContrast
            NOTIFY increasedContrastChanged)
    Q_PROPERTY(
        bool reduceMotion READ reduceMotion WRITE setReduceMotion RESET resetReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool reduceTransparency READ reduceTransparency WRITE setReduceTransparency RESET resetReduceTransparency
            NOTIFY reduceTransparencyChanged)
    Q_PROPERTY(bool previewOpaque READ previewOpaque WRITE setPreviewOpaque RESET resetPreviewOpaque NOTIFY
            previewOpaqueChanged)

public:
    enum class Value { dark, increasedContrast, reduceMotion, reduceTransparency, previewOpaque };
    static constexpr int valueCount = 5;

    ~VantreEnvironment() override;

    static VantreEnvironment *qmlAttachedProperties(QObject *object);
    // The environment attached to object, made if it has none yet. Null for a null object.
    static VantreEnvironment *of(QObject *object);
    // The environment attached to object, or null; never makes one.
    static VantreEnvironment *existing(QObject *object);

    bool value(Value v) const { return m_effective[index(v)]; }
    void setValue(Value v, bool on);
    void resetValue(Value v);
    // Whether this environment sets v itself (rather than inheriting it).
    bool isSet(Value v) const { return m_set[index(v)].has_value(); }

    bool dark() const { return value(Value::dark); }
    void setDark(bool on) { setValue(Value::dark, on); }
    void resetDark() { resetValue(Value::dark); }
    bool increasedContrast() const { return value(Value::increasedContrast); }
    void setIncreasedContrast(bool on) { setValue(Value::increasedContrast, on); }
    void resetIncreasedContrast() { resetValue(Value::increasedContrast); }
    bool reduceMotion() const { return value(Value::reduceMotion); }
    void setReduceMotion(bool on) { setValue(Value::reduceMotion, on); }
    void resetReduceMotion() { resetValue(Value::reduceMotion); }
    bool reduceTransparency() const { return value(Value::reduceTransparency); }
    void setReduceTransparency(bool on) { setValue(Value::reduceTransparency, on); }
    void resetReduceTransparency() { resetValue(Value::reduceTransparency); }
    bool previewOpaque() const { return value(Value::previewOpaque); }
    void setPreviewOpaque(bool on) { setValue(Value::previewOpaque, on); }
    void resetPreviewOpaque() { resetValue(Value::previewOpaque); }

    // The environment this one inherits from, or null when it inherits from the desktop.
    VantreEnvironment *parentEnvironment() const { return m_parent.data(); }

Q_SIGNALS:
    void darkChanged();
    void increasedContrastChanged();
    void reduceMotionChanged();
    void reduceTransparencyChanged();
    void previewOpaqueChanged();
    // Any effective value changed; descendants listen to this.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit VantreEnvironment(QObject *attachee);

    static constexpr int index(Value v) { return int(v); }
    static QObject *nextUp(QObject *object);
    void resolveParent();
    void recompute();
    void adoptDescendants(QObject *object);
    void watchItem(QQuickItem *item);

    QObject *m_attachee;
    QPointer<VantreEnvironment> m_parent;
    QMetaObject::Connection m_parentConnection;
    QMetaObject::Connection m_parentGoneConnection;
    QMetaObject::Connection m_desktopConnection;
    std::array<std::optional<bool>, valueCount> m_set;
    std::array<bool, valueCount> m_effective {};
};
