/*
 * Converts icons between QImage and the byte layout of the wire, and teaches QtDBus to marshal the
 * icon and tooltip structures. registerTypes() has to run before these types are sent or received,
 * because QtDBus finds the stream operators through that registration.
 */
#include "VantreStatusNotifierItemTypes.h"

#include <QDBusMetaType>
#include <QtEndian>

VantreSniPixmap VantreSniPixmap::fromImage(const QImage &image)
{
    VantreSniPixmap pixmap;
    if (image.isNull())
        return pixmap;
    // Plain ARGB32 undoes premultiplied colour and fixes four bytes per pixel, which the copy
    // below relies on.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    pixmap.width = argb.width();
    pixmap.height = argb.height();
    // Rows are packed without padding: 22 by 22 pixels take 1936 bytes. The product is widened
    // first so that it does not overflow int.
    pixmap.bytes.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto *out = reinterpret_cast<quint32 *>(pixmap.bytes.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(argb.constScanLine(y));
        // The pixel 0xFF112233 becomes the bytes FF 11 22 33 on any machine.
        for (int x = 0; x < argb.width(); ++x)
            *out++ = qToBigEndian(line[x]);
    }
    return pixmap;
}

QImage VantreSniPixmap::toImage() const
{
    // The copy loop reads width times height words without further checks, so the byte count has
    // to match exactly.
    if (width <= 0 || height <= 0 || bytes.size() != qsizetype(width) * height * 4)
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    const auto *in = reinterpret_cast<const quint32 *>(bytes.constData());
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qFromBigEndian(*in++);
    }
    return image;
}

QDBusArgument &operator<<(QDBusArgument &argument, const VantreSniPixmap &pixmap)
{
    argument.beginStructure();
    // The order of the fields is the wire signature, and the reading operator must follow the same
    // order.
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, VantreSniPixmap &pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const VantreSniToolTip &toolTip)
{
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.iconPixmaps << toolTip.title << toolTip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, VantreSniToolTip &toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.iconPixmaps >> toolTip.title >> toolTip.description;
    argument.endStructure();
    return argument;
}

void VantreSniTypes::registerTypes()
{
    // The static initialiser runs once, even with several threads calling. Inner types come before
    // the outer ones that contain them: pixmap, list of pixmaps, then the tooltip.
    static const bool registered = [] {
        qDBusRegisterMetaType<VantreSniPixmap>();
        qDBusRegisterMetaType<QList<VantreSniPixmap>>();
        qDBusRegisterMetaType<VantreSniToolTip>();
        return true;
    }();
    Q_UNUSED(registered);
}
