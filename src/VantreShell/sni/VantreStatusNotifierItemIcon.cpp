#include "VantreStatusNotifierItemIcon.h"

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

bool VantreStatusNotifierItemIcon::panelIsDark(bool desktopIsDark)
{
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    if (desktop.contains(QLatin1String("GNOME"), Qt::CaseInsensitive))
        return true;
    return desktopIsDark;
}

QImage VantreStatusNotifierItemIcon::image(const QString &symbol, int pixels, const QColor &color)
{
    // A twelfth of the edge stays free, as in theme icons, so the glyph does not touch neighbouring items.
    const int margin = std::max(1, int(std::lround(pixels / 12.0)));
    const QSize inner(pixels - 2 * margin, pixels - 2 * margin);
    const QImage glyph = VantreGlyphs::image(symbol, inner, color, QFont::Medium);
    if (glyph.isNull())
        return {};
    QImage canvas(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.drawImage(margin, margin, glyph);
    painter.end();
    return canvas;
}

QList<VantreSniPixmap> VantreStatusNotifierItemIcon::pixmaps(const QString &symbol, const QColor &color)
{
    QList<VantreSniPixmap> result;
    for (int pixels : sizes()) {
        const QImage img = image(symbol, pixels, color);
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

QString VantreStatusNotifierItemIcon::themeDirectory(const QString &appId)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString base = QDir::isAbsolutePath(runtime)
        ? runtime
        : QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        return {};
    const QString dir = base + QLatin1Char('/') + appId + QLatin1String("-tray-icons");
    if (!QDir().mkpath(dir))
        return {};
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

bool VantreStatusNotifierItemIcon::writeThemeIcons(
    const QString &dir, const QString &iconName, const QString &symbol, const QColor &color)
{
    if (dir.isEmpty() || !VantreGlyphs::exists(symbol))
        return false;
    auto write = [&](const QString &path, int pixels) {
        QSaveFile file(path);
        return file.open(QIODevice::WriteOnly) && image(symbol, pixels, color).save(&file, "PNG") && file.commit();
    };
    bool ok = write(dir + QLatin1Char('/') + iconName + QLatin1String(".png"), 64);
    for (int pixels : sizes()) {
        const QString sub = QStringLiteral("%1/hicolor/%2x%2/apps").arg(dir).arg(pixels);
        ok = QDir().mkpath(sub) && write(sub + QLatin1Char('/') + iconName + QLatin1String(".png"), pixels) && ok;
    }
    return ok;
}
