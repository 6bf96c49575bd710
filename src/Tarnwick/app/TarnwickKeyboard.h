#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The keyboard state at the moment a control is activated. A click's own modifiers are not enough: a
// button activated from the keyboard has no mouse event, and Alt may have been pressed after the pointer
// went down, so the platform is asked directly.
class TarnwickKeyboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Whether Alt (the force modifier of the Stop button) is held right now.
    Q_INVOKABLE bool altHeld() const;
};
