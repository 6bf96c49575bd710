/*
 * Checks the glyph set at three levels: the drawing functions of VantreGlyphs, the VantreSymbol
 * item that shows a glyph in a window, and the stroke-free SVG from VantreGlyphOutline. Most
 * checks render into an image and measure it by alpha sum, bounding box or single pixels, instead
 * of comparing with stored pictures. Rows are made per glyph, so a failure names the artwork at
 * fault. The hand-written main sets a scale factor of 2 before the application starts, which the
 * window tests depend on.
 */
#include "VantreGlyphOutline.h"
#include "VantreGlyphs.h"
#include "VantreQml.h"
#include "VantreSymbol.h"

#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSvgRenderer>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>
#include <memory>

Q_IMPORT_QML_PLUGIN(VantreUIKitPlugin)

namespace {

// Adding or removing a glyph means changing this list as well, since it is compared with the
// shipped names and supplies the rows of several tests.
const QStringList requiredGlyphs = { "network", "arrow.clockwise", "magnifyingglass", "checkmark.circle", "lock.fill",
    "lock.open", "arrow.up.right.square", "gearshape", "chevron.left.circle.fill", "power", "xmark.circle" };

// Sum of alpha over the image, a measure of how much ink it carries.
qint64 inkOf(const QImage &image)
{
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    // Partly covered edge pixels count in proportion, so small differences in stroke width show:
    // alphas of 255 and 51 add up to 306.
    qint64 sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            sum += qAlpha(img.pixel(x, y));
    return sum;
}

// Bounding box of pixels whose alpha exceeds the threshold.
QRect inkBox(const QImage &image, int threshold = 24)
{
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    // Starts as a null rectangle; uniting it with the first pixel gives just that pixel. If no
    // pixel passes the threshold it stays null, with a width of 0.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > threshold)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Draws one glyph centred on a transparent canvas of 64 by 64 points. With a dpr of 2 the image
// has 128 pixels a side, and the painter's scale keeps the centre at (32, 32) in points.
QImage atPointSize(const QString &name, qreal pointSize, int weight, qreal dpr = 1.0)
{
    QImage img(QSize(64, 64) * dpr, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.scale(dpr, dpr);
    VantreGlyphs::paintAtPointSize(&p, name, QPointF(32, 32), pointSize, Qt::black, weight);
    return img;
}

} // namespace

class TestVantreGlyphs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shipsExactlyTheRequiredSet();
    void everyGlyphRendersFittedAndTinted_data();
    void everyGlyphRendersFittedAndTinted();
    void unknownNamesGiveNothing_data();
    void unknownNamesGiveNothing();
    void heavierWeightsCarryMoreInk_data();
    void heavierWeightsCarryMoreInk();
    void whiteStrokesCutOutOfTheFill();
    void outlinesCoverWhatTheStrokesDraw_data();
    void outlinesCoverWhatTheStrokesDraw();
    void translucentColourKeepsItsAlpha();

    void symbolImplicitSizeFollowsPointSize();
    void symbolDrawsAtDeviceResolution();
    void symbolWithUnknownNameDrawsNothing();

private:
    // A window on the software scene graph holding one VantreSymbol on white.
    struct Scene {
        std::unique_ptr<QQuickView> view;
        // Borrowed from the QML tree; stays null if the component could not be created, so tests
        // check it first.
        VantreSymbol *symbol = nullptr;
    };
    Scene makeScene(const QString &name, qreal pointSize, const QColor &color);
};

void TestVantreGlyphs::shipsExactlyTheRequiredSet()
{
    // Sorted because names() is expected in sorted order. Comparing whole lists catches missing
    // and extra glyphs alike.
    QStringList expected = requiredGlyphs;
    expected.sort();
    QCOMPARE(VantreGlyphs::names(), expected);
}

void TestVantreGlyphs::everyGlyphRendersFittedAndTinted_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : requiredGlyphs)
        QTest::newRow(qPrintable(name)) << name;
}

void TestVantreGlyphs::everyGlyphRendersFittedAndTinted()
{
    QFETCH(QString, name);
    QVERIFY(VantreGlyphs::exists(name));
    // For example ":/qt/qml/VantreUIKit/glyphs/lock.fill.svg"; the dots in a glyph's name stay as
    // they are.
    QCOMPARE(VantreGlyphs::resourcePath(name), QStringLiteral(":/qt/qml/VantreUIKit/glyphs/%1.svg").arg(name));
    QVERIFY(QFile::exists(VantreGlyphs::resourcePath(name)));

    // The artwork keeps inside its grid with a margin for heavier strokes.
    const QRectF ink = VantreGlyphs::inkBounds(name);
    // Allows ink from 0.5 to 23.5 on both axes.
    QVERIFY(QRectF(0.5, 0.5, 23, 23).contains(ink));
    QVERIFY2(std::max(ink.width(), ink.height()) >= 16, "glyph too small for its grid");

    const QColor red(220, 30, 40);
    // The target is deliberately not square, so that fitting by width and fitting by height give
    // different results. The image must keep the requested size and not shrink to the glyph.
    const QImage img = VantreGlyphs::image(name, QSize(60, 48), red);
    QCOMPARE(img.size(), QSize(60, 48));
    QCOMPARE(img.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(img.pixelColor(0, 0).alpha(), 0);

    // Opaque pixels carry exactly the tint.
    int solid = 0;
    // Only fully opaque pixels are compared: with premultiplied storage, partly transparent ones
    // lose colour precision to rounding.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).alpha() == 255) {
                QCOMPARE(img.pixelColor(x, y).rgb(), red.rgb());
                ++solid;
            }
    // Makes sure the loop really compared something.
    QVERIFY(solid > 20);

    // Fitted: the ink spans the limiting side; centred on both axes.
    const QRect box = inkBox(img, 0);
    // The target's ratio is 60 / 48 = 1.25. Ink of 20 by 10 has a ratio of 2, so its width is the
    // limit; ink of 20 by 20 has 1 and is limited by height. Two pixels of slack are allowed on
    // the limiting side.
    const bool wide = ink.width() / ink.height() > 60.0 / 48.0;
    QVERIFY2(wide ? box.width() >= 58 : box.height() >= 46,
        qPrintable(QStringLiteral("box %1x%2").arg(box.width()).arg(box.height())));
    // QRect::right is the last column inside the box, and the image's last column is 59. A box
    // from 10 to 49 thus leaves 10 on either side; one pixel of difference is accepted for
    // rounding.
    QVERIFY(std::abs(box.left() - (59 - box.right())) <= 1);
    QVERIFY(std::abs(box.top() - (47 - box.bottom())) <= 1);
}

// Near misses of real names. Lookup has to be exact, so a wrong case, an added suffix or a path
// must not lead to a resource.
void TestVantreGlyphs::unknownNamesGiveNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("missing") << QStringLiteral("globe.fill");
    QTest::newRow("file name") << QStringLiteral("network.svg");
    QTest::newRow("relative path") << QStringLiteral("../glyphs/network");
    QTest::newRow("case") << QStringLiteral("Network");
    // This form is not accepted as a public name, whatever artwork lies behind it.
    QTest::newRow("small-size artwork") << QStringLiteral("network@small");
}

void TestVantreGlyphs::unknownNamesGiveNothing()
{
    QFETCH(QString, name);
    QVERIFY(!VantreGlyphs::exists(name));
    QVERIFY(VantreGlyphs::resourcePath(name).isEmpty());
    QVERIFY(VantreGlyphs::inkBounds(name).isEmpty());
    QVERIFY(VantreGlyphs::naturalSize(name, 13).isEmpty());
    QVERIFY(VantreGlyphs::image(name, QSize(32, 32), Qt::black).isNull());
    // Painting an unknown name has to leave the canvas fully transparent.
    QCOMPARE(inkOf(atPointSize(name, 13, QFont::Normal)), 0);
}

void TestVantreGlyphs::heavierWeightsCarryMoreInk_data()
{
    // Shares the rows, so that every required glyph is also tested for weight.
    everyGlyphRendersFittedAndTinted_data();
}

// Point size and canvas stay the same for all three weights, so added ink can come only from the
// weight. The order must be strict: a glyph that ignores one step of weight fails.
void TestVantreGlyphs::heavierWeightsCarryMoreInk()
{
    QFETCH(QString, name);
    const qint64 regular = inkOf(atPointSize(name, 20, QFont::Normal));
    const qint64 medium = inkOf(atPointSize(name, 20, QFont::Medium));
    const qint64 semibold = inkOf(atPointSize(name, 20, QFont::DemiBold));
    QVERIFY2(regular < medium && medium < semibold,
        qPrintable(QStringLiteral("%1 < %2 < %3").arg(regular).arg(medium).arg(semibold)));
}

void TestVantreGlyphs::whiteStrokesCutOutOfTheFill()
{
    // The chevron of the filled circle is a hole, not white paint: the tint never turns white there.
    const QImage img = VantreGlyphs::image(QStringLiteral("chevron.left.circle.fill"), QSize(96, 96), Qt::black);
    const QRectF ink = VantreGlyphs::inkBounds(QStringLiteral("chevron.left.circle.fill"));
    // Image pixels per grid unit, taking width as the limiting side. If the ink were 20 wide and
    // centred at 12, a unit would be 4.8 pixels and grid x 16.5 would land on column 69.
    const double unit = 96 / ink.width();
    auto at = [&](double gx, double gy) {
        return img.pixelColor(int(48 + (gx - ink.center().x()) * unit), int(48 + (gy - ink.center().y()) * unit));
    };
    QCOMPARE(at(11.5, 9.9).alpha(), 0); // on the chevron's upper stroke
    QCOMPARE(at(16.5, 12).alpha(), 255); // filled disc right of the chevron
    QCOMPARE(at(16.5, 12).rgb(), QColor(Qt::black).rgb());
}

// The peak alpha is measured because edge pixels lie below it. If overlapping parts were blended
// one by one, two layers at half alpha would reach about 191 instead of 128.
void TestVantreGlyphs::translucentColourKeepsItsAlpha()
{
    QColor half(0, 0, 255);
    half.setAlphaF(0.5f);
    const QImage img = VantreGlyphs::image(QStringLiteral("lock.fill"), QSize(40, 40), half);
    int maxAlpha = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            maxAlpha = std::max(maxAlpha, img.pixelColor(x, y).alpha());
    QVERIFY(std::abs(maxAlpha - 128) <= 1);
}

// Loads a component holding one symbol, centres it in a 40 by 40 window and shows it. The import
// paths must be added before setData compiles the source. The symbol gets its name, size and
// colour from C++, so its setters are exercised too.
TestVantreGlyphs::Scene TestVantreGlyphs::makeScene(const QString &name, qreal pointSize, const QColor &color)
{
    Scene scene;
    scene.view = std::make_unique<QQuickView>();
    VantreQml::addImportPaths(*scene.view->engine());
    scene.view->setColor(Qt::white);
    QQmlComponent component(scene.view->engine());
    component.setData("import QtQuick\nimport VantreUIKit\nItem { width: 40; height: 40\n"
                      "  property alias symbol: s\n  VantreSymbol { id: s; anchors.centerIn: parent } }",
        QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root) {
        qWarning() << component.errorString();
        return scene;
    }
    root->setParentItem(scene.view->contentItem());
    // The alias on the root hands out the inner item without a search by object name.
    scene.symbol = root->property("symbol").value<VantreSymbol *>();
    scene.symbol->setName(name);
    scene.symbol->setPointSize(pointSize);
    scene.symbol->setColor(color);
    scene.view->resize(40, 40);
    scene.view->show();
    return scene;
}

void TestVantreGlyphs::symbolImplicitSizeFollowsPointSize()
{
    VantreSymbol symbol;
    symbol.setName(QStringLiteral("network"));
    // An empty size marks the first round, which has nothing smaller to compare with.
    QSizeF previous;
    for (qreal size : { 11.0, 12.0, 13.5, 20.0 }) {
        symbol.setPointSize(size);
        const QSizeF natural = VantreGlyphs::naturalSize(QStringLiteral("network"), size);
        // Rounded up, so that a natural width of 10.3 gives 11 and the glyph is not cut off at the
        // edge.
        QCOMPARE(symbol.implicitWidth(), std::ceil(natural.width()));
        QCOMPARE(symbol.implicitHeight(), std::ceil(natural.height()));
        // A full-height glyph stands about as tall as the text beside it, a little under the point size.
        QVERIFY(natural.height() > 0.8 * size && natural.height() < 1.0 * size);
        QVERIFY(symbol.implicitWidth() > previous.width() || previous.isEmpty());
        previous = QSizeF(symbol.implicitWidth(), symbol.implicitHeight());
    }
    symbol.setWeight(QFont::DemiBold);
    // Not a strict comparison: the rounding up can hide the small growth from heavier strokes.
    QVERIFY(symbol.implicitHeight() >= previous.height());
}

void TestVantreGlyphs::symbolDrawsAtDeviceResolution()
{
    Scene scene = makeScene(QStringLiteral("gearshape"), 13.5, Qt::black);
    QVERIFY(scene.symbol);
    const QImage grab = scene.view->grabWindow().convertToFormat(QImage::Format_ARGB32);
    // Expected to be 2 through the factor set in main, which makes the grab 80 by 80 pixels.
    const qreal dpr = scene.view->effectiveDevicePixelRatio();
    QCOMPARE(grab.size(), QSize(40, 40) * dpr);

    // The same glyph painted straight at that resolution, composited on white.
    QImage reference(grab.size(), QImage::Format_ARGB32);
    reference.fill(Qt::white);
    {
        QPainter p(&reference);
        p.scale(dpr, dpr);
        // Mapped from the item instead of assuming (20, 20), because centerIn may shift an item of
        // odd size to whole pixels.
        const QPointF center = scene.symbol->mapToScene(QPointF(scene.symbol->width(), scene.symbol->height()) / 2);
        VantreGlyphs::paintAtPointSize(&p, QStringLiteral("gearshape"), center, 13.5, Qt::black);
    }
    // A pixel differs if its grey value is off by more than 24 of 255. That tolerates small
    // antialiasing differences, while a glyph drawn at 1x and scaled up would be blurred beyond
    // it.
    int differing = 0;
    for (int y = 0; y < grab.height(); ++y)
        for (int x = 0; x < grab.width(); ++x)
            if (std::abs(qGray(grab.pixel(x, y)) - qGray(reference.pixel(x, y))) > 24)
                ++differing;
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels differ").arg(differing)));
    QVERIFY(inkBox(reference).isValid());
}

void TestVantreGlyphs::symbolWithUnknownNameDrawsNothing()
{
    Scene scene = makeScene(QStringLiteral("no.such.symbol"), 20, Qt::black);
    QVERIFY(scene.symbol);
    QVERIFY(!scene.symbol->isValid());
    // Without a glyph the item takes no room in a layout.
    QCOMPARE(scene.symbol->implicitWidth(), 0.0);
    // Gives the item a real area despite its zero implicit size, so that any placeholder it drew
    // would show up in the grab.
    scene.symbol->setSize(QSizeF(40, 40));
    const QImage grab = scene.view->grabWindow().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grab.height(); ++y)
        for (int x = 0; x < grab.width(); ++x)
            QCOMPARE(grab.pixel(x, y), qRgb(255, 255, 255));

    // Naming a shipped glyph later draws it.
    scene.symbol->setName(QStringLiteral("power"));
    QVERIFY(scene.symbol->isValid());
    const QImage drawn = scene.view->grabWindow().convertToFormat(QImage::Format_ARGB32);
    int dark = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            dark += qGray(drawn.pixel(x, y)) < 128;
    QVERIFY(dark > 20);
}

// Rows come from the shipped names, not from the required list, so a newly added glyph is covered
// at once.
void TestVantreGlyphs::outlinesCoverWhatTheStrokesDraw_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : VantreGlyphs::names())
        QTest::addRow("%s", qPrintable(name)) << name;
}

void TestVantreGlyphs::outlinesCoverWhatTheStrokesDraw()
{
    QFETCH(QString, name);
    // The weight has to match the one passed to svg() below, or the stroke widths would differ.
    // The three colour bytes are all different, so swapped channels would show in the check for
    // #123456.
    const QByteArray symbolic = VantreGlyphOutline::symbolicSvg(name, QColor(0x12, 0x34, 0x56), QFont::Medium);
    // Programs that recolour by forcing the fill must find nothing stroked.
    QVERIFY(!symbolic.contains("stroke"));
    QVERIFY(symbolic.contains(".ColorScheme-Text { color:#123456; }"));

    auto render = [](const QByteArray &svg) {
        QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QSvgRenderer renderer(svg);
        QPainter painter(&image);
        // The explicit target makes both versions fill the same square, whatever default size each
        // SVG declares.
        renderer.render(&painter, QRectF(0, 0, 96, 96));
        return image;
    };
    const QImage strokes = render(VantreGlyphs::svg(name, QFont::Medium));
    const QImage outlines = render(symbolic);
    qint64 ink = 0;
    // Summed over all pixels and limited to less than a tenth of the ink: 100000 of ink allows a
    // difference of at most 9999.
    qint64 difference = 0;
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 96; ++x) {
            // Black artwork is ink, white artwork cuts it away.
            const QRgb stroke = strokes.pixel(x, y);
            // Opaque black gives 255 * 255 / 255 = 255 and opaque white gives 0. The outline
            // version is judged by alpha alone, so its colour plays no part.
            const int strokeInk = qAlpha(stroke) * (255 - qGray(stroke)) / 255;
            ink += strokeInk;
            difference += std::abs(strokeInk - qAlpha(outlines.pixel(x, y)));
        }
    }
    QVERIFY(ink > 0);
    // Edges antialias differently and the outline of a rounded corner is a little flatter (lock.open differs by
    // 6 %); a missing or extra stroke is several times more.
    QVERIFY2(difference * 10 < ink, qPrintable(QStringLiteral("%1 of %2").arg(difference).arg(ink)));
}

// Written out instead of using QTEST_MAIN because Qt reads the scale factor when the application
// object is built, so the variable has to be set before that.
int main(int argc, char **argv)
{
    // Previews render at 2 pixels per point; the symbol must follow the window's ratio.
    qputenv("QT_SCALE_FACTOR", "2");
    QGuiApplication app(argc, argv);
    TestVantreGlyphs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_glyphs.moc"
