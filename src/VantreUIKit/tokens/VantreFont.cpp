/*
 * Chooses the proportional and monospaced families and builds fonts from sizes in logical pixels.
 * The font function takes a family name, converts the size through pointSizeFor, then sets weight
 * and digit style. Platform name, system fonts and screen come from Qt's GUI application, so
 * create that first.
 */
#include "VantreFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

namespace {

bool desktopLess()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// Earlier candidates win; the fallback is returned when none is installed.
QString installed(const QStringList &candidates, const QString &fallback)
{
    const QStringList families = QFontDatabase::families();
    for (const QString &candidate : candidates) {
        if (families.contains(candidate))
            return candidate;
    }
    return fallback;
}

} // namespace

namespace VantreFont {

QString family()
{
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    if (desktopLess())
        return installed({ QStringLiteral("Inter") }, system);
    return system;
}

QString monospacedFamily()
{
    const QString system = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    if (desktopLess())
        return installed({ QStringLiteral("DejaVu Sans Mono") }, system);
    return system;
}

qreal pointSizeFor(qreal size)
{
    // Qt lays text out at the primary screen's logical DPI, rounded (96 unless the desktop sets another).
    int dpi = 96;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        dpi = qRound(screen->logicalDotsPerInchY());
    // A zero DPI would make the division below fail.
    if (dpi <= 0)
        dpi = 96;
    // Inverts Qt's conversion from points to pixels: 13 at 96 DPI gives 9.75 points, laid out as
    // 13 pixels again.
    return size * 72.0 / dpi;
}

QFont font(qreal size, int weight, bool monospaced, bool tabularDigits)
{
    QFont f(monospaced ? monospacedFamily() : family());
    if (monospaced)
        f.setStyleHint(QFont::Monospace);
    // Qt rejects point sizes of zero or less, so such a size becomes 13.
    f.setPointSizeF(pointSizeFor(size > 0 ? size : 13.0));
    f.setWeight(QFont::Weight(weight));
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    if (tabularDigits && !monospaced)
        f.setFeature(QFont::Tag("tnum"), 1);
#else
    Q_UNUSED(tabularDigits);
#endif
    return f;
}

bool hasTabularDigits(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        // One digit whose advance differs from that of zero settles the answer.
        if (!qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(digit)), zero))
            return false;
    }
    return true;
}

} // namespace VantreFont
