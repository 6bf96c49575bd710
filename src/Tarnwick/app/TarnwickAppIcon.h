#pragma once

#include <QColor>
#include <QString>

// The application icon's artwork: the kit glyph it shows and its gradient, shared by the icon-set mode and
// the icon theme installed with the program.
namespace TarnwickAppIcon {

inline QString symbolName()
{
    return QStringLiteral("network");
}
inline QColor topColor()
{
    return QColor::fromRgbF(0.14f, 0.6f, 1.0f, 1.0f);
}
inline QColor bottomColor()
{
    return QColor::fromRgbF(0.02f, 0.34f, 0.88f, 1.0f);
}

} // namespace TarnwickAppIcon
