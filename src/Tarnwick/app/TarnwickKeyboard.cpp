/*
 * Reads the modifiers from the window system at the moment of the call, not from the last event Qt
 * delivered.
 */
#include "TarnwickKeyboard.h"

#include <QGuiApplication>

bool TarnwickKeyboard::altHeld() const
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}
