/*
 * Draws a glyph in one flat ink at several sizes and delivers it as D-Bus pixmaps, a QIcon or icon
 * files on disk. The raster forms all go through image(), so they share the same margin and
 * weight. For files, themeDirectory() comes first, and its result is the directory that the two
 * writers fill. Nothing is cached: each call draws again.
 */
#include "VantreStatusNotifierItemIcon.h"

#include "VantreGlyphOutline.h"
#include "VantreGlyphs.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

QList<int> VantreStatusNotifierItemIcon::sizes()
{
    return { 16, 22, 24, 32, 48, 64 };
}

QColor VantreStatusNotifierItemIcon::inkColor(bool darkPanel)
{
    return darkPanel ? QColor(0xf2, 0xf2, 0xf2) : QColor(0x23, 0x26, 0x29);
}

bool VantreStatusNotifierItemIcon::panelIsDark(bool desktopIsDark, const std::optional<QColor> &panelColor)
{
    // A sampled colour outranks both guesses below, since it shows what is really on screen.
    if (panelColor)
        return panelColor->lightnessF() < 0.5;
    // The variable may list several names separated by colons, so "ubuntu:GNOME" has to match as
    // well; hence contains() and not equality.
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    if (desktop.contains(QLatin1String("GNOME"), Qt::CaseInsensitive))
        return true;
    return desktopIsDark;
}

QImage VantreStatusNotifierItemIcon::image(const QString &symbol, int pixels, const QColor &color)
{
    // A twelfth of the edge stays free, as in theme icons, so the glyph does not touch neighbouring items.
    const int margin = std::max(1, int(std::lround(pixels / 12.0)));
    // The margin is taken off both sides: 16 pixels give a margin of 1 and a 14-pixel glyph, 22
    // give 2 and 18, 64 give 5 and 54.
    const QSize inner(pixels - 2 * margin, pixels - 2 * margin);
    const QImage glyph = VantreGlyphs::image(symbol, inner, color, QFont::Medium);
    if (glyph.isNull())
        return {};
    QImage canvas(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.drawImage(margin, margin, glyph);
    // The painter must let go of the canvas before it is returned.
    painter.end();
    return canvas;
}

QList<VantreSniPixmap> VantreStatusNotifierItemIcon::pixmaps(const QString &symbol, const QColor &color)
{
    QList<VantreSniPixmap> result;
    for (int pixels : sizes()) {
        const QImage img = image(symbol, pixels, color);
        // A size that cannot be drawn is left out, so an unknown symbol gives an empty list and
        // not a list of empty pixmaps.
        if (!img.isNull())
            result.append(VantreSniPixmap::fromImage(img));
    }
    return result;
}

QIcon VantreStatusNotifierItemIcon::icon(const QString &symbol, const QColor &color)
{
    QIcon result;
    for (int pixels : sizes()) {
        const QImage img = image(symbol, pixels, color);
        if (!img.isNull())
            result.addPixmap(QPixmap::fromImage(img));
    }
    return result;
}

bool VantreStatusNotifierItemIcon::themeDirectory(const QString &appId, QString *dir, QString *errorText)
{
    const auto fail = [errorText](const QString &reason) {
        if (errorText)
            *errorText = reason;
        return false;
    };
    // Cleared first, so that after a failure the caller holds an empty path, which both writers
    // refuse.
    dir->clear();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset or relative runtime path is passed over, as it would otherwise resolve against the
    // working directory.
    const QString base = QDir::isAbsolutePath(runtime)
        ? runtime
        : QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        return fail(QStringLiteral("neither a runtime nor a cache directory is known"));
    const QString made = base + QLatin1Char('/') + appId + QLatin1String("-tray-icons");
    // mkpath() also succeeds when the directory is already there, so a later run reuses it.
    if (!QDir().mkpath(made))
        return fail(QStringLiteral("%1: cannot create the directory").arg(made));
    QFile::setPermissions(made, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    *dir = made;
    return true;
}

bool VantreStatusNotifierItemIcon::writeThemeIcons(
    const QString &dir, const QString &iconName, const QString &symbol, const QColor &color)
{
    if (dir.isEmpty() || !VantreGlyphs::exists(symbol))
        return false;
    auto write = [&](const QString &path, int pixels) {
        // QSaveFile writes to a temporary file and renames it on commit(), so a host that loads
        // the icon meanwhile sees the old file or the new one, never half of one.
        QSaveFile file(path);
        return file.open(QIODevice::WriteOnly) && image(symbol, pixels, color).save(&file, "PNG") && file.commit();
    };
    bool ok = write(dir + QLatin1Char('/') + iconName + QLatin1String(".png"), 64);
    for (int pixels : sizes()) {
        const QString sub = QStringLiteral("%1/hicolor/%2x%2/apps").arg(dir).arg(pixels);
        // The earlier result stands last in the chain, so one failed size does not stop the
        // remaining sizes from being written, yet still makes the whole call return false.
        ok = QDir().mkpath(sub) && write(sub + QLatin1Char('/') + iconName + QLatin1String(".png"), pixels) && ok;
    }
    return ok;
}

bool VantreStatusNotifierItemIcon::writeSymbolicIcon(
    const QString &dir, const QString &iconName, const QString &symbol, const QColor &color)
{
    if (dir.isEmpty())
        return false;
    const QByteArray svg = VantreGlyphOutline::symbolicSvg(symbol, color, QFont::Medium);
    if (svg.isEmpty())
        return false;
    auto write = [&svg](const QString &path) {
        QSaveFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(svg) == svg.size() && file.commit();
    };
    const QString scalable = dir + QLatin1String("/hicolor/scalable/apps");
    // Unlike the PNG writer, this stops at the first failure: if the flat file fails, the scalable
    // one is not tried.
    return write(dir + QLatin1Char('/') + iconName + QLatin1String(".svg")) && QDir().mkpath(scalable)
        && write(scalable + QLatin1Char('/') + iconName + QLatin1String(".svg"));
}
