#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>

// One icon image as StatusNotifierItem hosts expect it: width, height and ARGB32 pixels, each pixel a
// big-endian 32-bit word (D-Bus signature (iiay)).
struct VantreSniPixmap {
    qint32 width = 0;
    qint32 height = 0;
    QByteArray bytes;

    // Converts any image (premultiplied or not) to the wire layout; a null image gives an empty pixmap.
    static VantreSniPixmap fromImage(const QImage &image);
    // The inverse, for readers of the wire format; a malformed pixmap gives a null image.
    QImage toImage() const;
};

// The tooltip structure (D-Bus signature (sa(iiay)ss)): icon name, icon pixmaps, title, description.
struct VantreSniToolTip {
    QString iconName;
    QList<VantreSniPixmap> iconPixmaps;
    QString title;
    QString description;
};

Q_DECLARE_METATYPE(VantreSniPixmap)
Q_DECLARE_METATYPE(VantreSniToolTip)

QDBusArgument &operator<<(QDBusArgument &argument, const VantreSniPixmap &pixmap);
const QDBusArgument &operator>>(const QDBusArgument &argument, VantreSniPixmap &pixmap);
QDBusArgument &operator<<(QDBusArgument &argument, const VantreSniToolTip &toolTip);
const QDBusArgument &operator>>(const QDBusArgument &argument, VantreSniToolTip &toolTip);

namespace VantreSniTypes {
// Registers the structures with QtDBus; safe to call more than once.
void registerTypes();
} // namespace VantreSniTypes
