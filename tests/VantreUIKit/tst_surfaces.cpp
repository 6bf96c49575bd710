/*
 * Loads small QML snippets, grabs the window and compares single pixels with colours worked out by
 * blending; two further tests check the corner path and the shadow image straight from C++. A
 * scene test loads its snippet into its own KitScene with the wanted environment, reads sizes from
 * the item it finds, then grabs and samples. KitScene::pixel takes points while QImage::pixelColor
 * takes device pixels, two to a point, so the same spot has doubled coordinates in the second
 * form. Where card, divider or dot pixels are sampled a known grey lies behind them; the popover
 * test uses black.
 */
#include "VantreShadow.h"
#include "VantreShapePath.h"
#include "VantreStyle.h"
#include "kit/KitScene.h"

#include <QGuiApplication>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>

// Pulls the statically linked QML module into the executable; without this reference the linker
// may drop the plugin and the snippets could not resolve its types.
Q_IMPORT_QML_PLUGIN(VantreUIKitPlugin)

namespace {

const QColor backdrop(128, 136, 144); // mid grey: white and black overlays both show on it

// Must stay the same colour as the constant above, since expected values are blended from that one
// and rendered from this one: hex 80, 88, 90 are 128, 136, 144.
const QByteArray backdropQml = "Rectangle { anchors.fill: parent; color: \"#808890\" }\n";

VantreScheme schemeOf(bool dark)
{
    return vantreScheme(dark);
}

} // namespace

// Qt Test runs the private slots in turn. A slot with a twin ending in _data runs once for every
// row the twin adds, so column names and types must agree with the QFETCH lines of the test.
class TestVantreSurfaces : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cardSizeIgnoresOutlineWidth_data();
    void cardSizeIgnoresOutlineWidth();
    void cardPixels_data();
    void cardPixels();
    void dividerPixels_data();
    void dividerPixels();
    void popoverSurface_data();
    void popoverSurface();
    void statusDot();
    void twoWindowsEachInTheirOwnScheme();
    void roundedRectPath_data();
    void roundedRectPath();
    void shadowImage();
};

// The child states its size in three ways: by width and height, by implicit size, and by implicit
// size while anchored to the card. The last has no independent width to offer, so the card must be
// sized from the implicit values.
void TestVantreSurfaces::cardSizeIgnoresOutlineWidth_data()
{
    QTest::addColumn<bool>("increasedContrast");
    QTest::addColumn<QByteArray>("child");
    QTest::addRow("hairline, sized child") << false << QByteArray("Item { width: 100; height: 20 }");
    QTest::addRow("strong line, sized child") << true << QByteArray("Item { width: 100; height: 20 }");
    QTest::addRow("hairline, implicit child") << false << QByteArray("Item { implicitWidth: 100; implicitHeight: 20 }");
    QTest::addRow("strong line, filling child")
        << true << QByteArray("Item { anchors.fill: parent; implicitWidth: 100; implicitHeight: 20 }");
}

// The expected size is padding plus child, 9 + 100 + 9 = 118 by 9 + 20 + 9 = 38, in every row. An
// outline that took part in layout would make the card grow when contrast is increased and shift
// whatever is placed around it.
void TestVantreSurfaces::cardSizeIgnoresOutlineWidth()
{
    QFETCH(bool, increasedContrast);
    QFETCH(QByteArray, child);
    KitScene scene;
    QVERIFY(scene.load(
        "VantreCard { objectName: \"card\"; padding: 9; " + child + " }", { .increasedContrast = increasedContrast }));
    auto *card = scene.find("card");
    QCOMPARE(card->width(), 118.0);
    QCOMPARE(card->height(), 38.0);
    QCOMPARE(card->property("outlineWidth").toDouble(), increasedContrast ? 1.0 : 0.5);
    // The child sits inside the padding.
    auto *content = qvariant_cast<QQuickItem *>(card->property("contentItem"));
    // Stops here if the property is missing or holds no item, because the next line dereferences
    // it.
    QVERIFY(content);
    QCOMPARE(content->mapToItem(card, QPointF(0, 0)), QPointF(9, 9));
}

void TestVantreSurfaces::cardPixels_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("increasedContrast");
    QTest::addColumn<bool>("highlighted");
    QTest::addColumn<QColor>("plate");
    QTest::addColumn<QColor>("outline");
    const QColor orange = VantreStyle::orange();
    const auto white = [](double a) { return QColor::fromRgbF(1, 1, 1, float(a)); };
    const auto black = [](double a) { return QColor::fromRgbF(0, 0, 0, float(a)); };
    const auto tinted = [&](double a) { return VantreStyle::withOpacity(orange, a); };
    QTest::addRow("light") << false << false << false << white(0.70) << black(0.08);
    QTest::addRow("light, increased contrast") << false << true << false << white(0.95) << black(0.26);
    QTest::addRow("dark") << true << false << false << white(0.06) << white(0.10);
    QTest::addRow("dark, increased contrast") << true << true << false << white(0.11) << white(0.32);
    QTest::addRow("orange, dark") << true << false << true << tinted(0.13) << tinted(0.34);
    QTest::addRow("orange, dark, increased contrast") << true << true << true << tinted(0.13) << tinted(0.55);
    QTest::addRow("orange, light") << false << false << true << tinted(0.10) << tinted(0.34);
    QTest::addRow("orange, light, increased contrast") << false << true << true << tinted(0.10) << tinted(0.55);
}

void TestVantreSurfaces::cardPixels()
{
    QFETCH(bool, dark);
    QFETCH(bool, increasedContrast);
    QFETCH(bool, highlighted);
    QFETCH(QColor, plate);
    QFETCH(QColor, outline);
    KitScene scene;
    // Without a highlight the property is not mentioned at all, so the card is tested with its
    // default and not with some colour that stands for none.
    const QByteArray highlight = highlighted ? "highlight: VantreStyle.orange; " : "";
    QVERIFY(scene.load(
        backdropQml + "VantreCard { x: 20; y: 20; padding: 9; " + highlight + "Item { width: 100; height: 20 } }",
        { .dark = dark, .increasedContrast = increasedContrast }));
    const QImage image = scene.grab();
    // The device pixel coordinates below are written for this ratio; at any other they would
    // sample the wrong places.
    QCOMPARE(image.devicePixelRatio(), 2.0);

    // The outline lies inside the card's edge, so it is blended onto the plate and not onto the
    // bare backdrop. In the light row the red channel goes from 128 to about 217 under white at
    // 0.70, then to about 200 under black at 0.08.
    const QColor plateOnBackdrop = over(backdrop, plate);
    const QColor outlineOnPlate = over(plateOnBackdrop, outline);
    // The card starts at 20, 20 and measures 118 by 38, so its middle is 20 + 59 = 79 and 20 + 19
    // = 39. The child is a plain Item and paints nothing over the plate.
    const QColor centre = KitScene::pixel(image, { 79, 39 });
    QVERIFY2(sameColour(centre, plateOnBackdrop), describe(centre) + " != " + describe(plateOnBackdrop));

    // Along the straight left edge at mid height, in device pixels: the outline covers exactly its width
    // inside the edge, the backdrop just outside is untouched.
    const int lineDevicePixels = increasedContrast ? 2 : 1;
    const int y = 39 * 2;
    // The card begins at device column 40, so 39 is the last column outside it. An outline centred
    // on the edge would spill into it.
    QVERIFY2(sameColour(image.pixelColor(39, y), backdrop), describe(image.pixelColor(39, y)));
    // Checks column 40 for the 0.5 point line, and columns 40 and 41 for the 1 point line.
    for (int x = 40; x < 40 + lineDevicePixels; ++x)
        QVERIFY2(sameColour(image.pixelColor(x, y), outlineOnPlate),
            describe(image.pixelColor(x, y)) + " != " + describe(outlineOnPlate));
    // The first column past the outline must be pure plate, which catches a line that is too wide
    // or smeared by antialiasing.
    QVERIFY2(sameColour(image.pixelColor(40 + lineDevicePixels, y), plateOnBackdrop),
        describe(image.pixelColor(40 + lineDevicePixels, y)));
    // The right edge, too: the card's last device column is outline, the next one backdrop.
    QVERIFY(sameColour(image.pixelColor(2 * 138 - 1, y), outlineOnPlate));
    QVERIFY(sameColour(image.pixelColor(2 * 138, y), backdrop));
}

void TestVantreSurfaces::dividerPixels_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("increasedContrast");
    QTest::addRow("light") << false << false;
    QTest::addRow("light, increased contrast") << false << true;
    QTest::addRow("dark") << true << false;
    QTest::addRow("dark, increased contrast") << true << true;
}

// The divider sits at 10, 30 in points, so its line starts at device row 60 and column 20. It
// fills row 60 alone at 0.5 points and rows 60 and 61 at 1 point; the samples just below, above
// and to the left must be backdrop.
void TestVantreSurfaces::dividerPixels()
{
    QFETCH(bool, dark);
    QFETCH(bool, increasedContrast);
    KitScene scene;
    QVERIFY(scene.load(backdropQml
            + "ColumnLayout { x: 10; y: 30; width: 150; spacing: 0\n"
              "    VantreDivider { objectName: \"divider\" } }",
        { .dark = dark, .increasedContrast = increasedContrast }));
    auto *divider = scene.find("divider");
    const double thickness = increasedContrast ? 1.0 : 0.5;
    QCOMPARE(divider->property("thickness").toDouble(), thickness);
    QCOMPARE(divider->findChild<QQuickItem *>("line")->height(), thickness);
    QCOMPARE(divider->width(), 150.0); // stretches to what the layout offers
    const QImage image = scene.grab();
    // Takes the colour from the style, whose values tst_tokens.cpp pins, so this test is about
    // where the line is drawn and which variant is picked.
    const QColor line = over(backdrop, VantreStyle::hairline(schemeOf(dark), increasedContrast));
    for (int row = 60; row < 60 + int(thickness * 2); ++row)
        QVERIFY2(sameColour(image.pixelColor(100, row), line), describe(image.pixelColor(100, row)));
    QVERIFY(sameColour(image.pixelColor(100, 60 + int(thickness * 2)), backdrop));
    QVERIFY(sameColour(image.pixelColor(100, 59), backdrop));
    QVERIFY(sameColour(image.pixelColor(19, 60), backdrop)); // starts at its left edge
}

void TestVantreSurfaces::popoverSurface_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("previewOpaque");
    QTest::addColumn<bool>("reduceTransparency");
    QTest::addColumn<bool>("increasedContrast");
    QTest::addColumn<bool>("opaque");
    for (const bool dark : { false, true }) {
        // Counts through the eight combinations of three switches, one bit each. For example 5 is
        // binary 101: preview and increased contrast on, reduced transparency off. Any one switch
        // is enough to make the surface opaque, so only 0 expects the translucent look.
        for (int bits = 0; bits < 8; ++bits) {
            const bool preview = bits & 1, reduce = bits & 2, contrast = bits & 4;
            QTest::addRow("%s%s%s%s", dark ? "dark" : "light", preview ? ", preview" : "",
                reduce ? ", reduce transparency" : "", contrast ? ", increased contrast" : "")
                << dark << preview << reduce << contrast << (bits != 0);
        }
    }
}

void TestVantreSurfaces::popoverSurface()
{
    QFETCH(bool, dark);
    QFETCH(bool, previewOpaque);
    QFETCH(bool, reduceTransparency);
    QFETCH(bool, increasedContrast);
    QFETCH(bool, opaque);
    KitScene scene;
    scene.window().setColor(Qt::black); // what a compositor would show through a translucent window
    QVERIFY(scene.load("VantrePopoverSurface { objectName: \"surface\"; anchors.fill: parent }",
        { .dark = dark,
            .increasedContrast = increasedContrast,
            .reduceTransparency = reduceTransparency,
            .previewOpaque = previewOpaque }));
    QCOMPARE(scene.find("surface")->property("opaque").toBool(), opaque);
    const QColor seen = KitScene::pixel(scene.grab(), { 100, 60 });
    // A translucent surface shows the black window colour through: in the light scheme red is 0.96
    // * 0.86 * 255, about 211. The tolerance of 1 leaves room for rounding in the blend.
    const QColor expected = opaque ? VantreStyle::popoverOpaque(schemeOf(dark))
                                   : over(Qt::black, VantreStyle::popoverTranslucent(schemeOf(dark)));
    QVERIFY2(sameColour(seen, expected, 1), describe(seen) + " != " + describe(expected));
    // Stricter than the check above, with no tolerance. The dark values are the token's channels
    // times 255, rounded: 0.145, 0.149 and 0.165 give 37, 38 and 42.
    if (opaque) {
        // The exact preview colours.
        QCOMPARE(seen, dark ? QColor(37, 38, 42) : QColor(245, 246, 249));
    }
}

void TestVantreSurfaces::statusDot()
{
    KitScene scene;
    QVERIFY(scene.load(backdropQml
        + "VantreStatusDot { objectName: \"dot\"; x: 10; y: 10; "
          "color: VantreStyle.green; size: 6.5 }"));
    auto *dot = scene.find("dot");
    // The fractional size has to survive; rounding to whole points would turn the dot into 6 or 7.
    QCOMPARE(dot->width(), 6.5);
    QCOMPARE(dot->height(), 6.5);
    const QImage image = scene.grab();
    QVERIFY(sameColour(KitScene::pixel(image, { 13.25, 13.25 }), VantreStyle::green()));
    // A circle: the corners of its square stay backdrop.
    QVERIFY(sameColour(KitScene::pixel(image, { 10.1, 10.1 }), backdrop, 12));
    // The centre is at 13.25 and the radius is 3.25. This point lies about 4.3 from the centre, so
    // it is outside the circle though inside the square; the wide tolerances allow for antialiased
    // edge pixels.
    QVERIFY(sameColour(KitScene::pixel(image, { 16.3, 16.3 }), backdrop, 12));
    QVERIFY(sameColour(KitScene::pixel(image, { 13.25, 10.3 }), VantreStyle::green(), 40)); // top of the circle
}

void TestVantreSurfaces::twoWindowsEachInTheirOwnScheme()
{
    const QByteArray card = backdropQml + "VantreCard { x: 20; y: 20; padding: 9; Item { width: 100; height: 20 } }";
    KitScene light, dark;
    QVERIFY(light.load(card, { .dark = false }));
    QVERIFY(dark.load(card, { .dark = true }));
    // Both windows are loaded before either is grabbed. If the scheme were shared between them,
    // the dark load would already have changed the light window and this sample would show it.
    const QColor lightPlate = KitScene::pixel(light.grab(), { 79, 39 });
    const QColor darkPlate = KitScene::pixel(dark.grab(), { 79, 39 });
    QVERIFY(sameColour(lightPlate, over(backdrop, VantreStyle::cardFill(VantreScheme::light, false))));
    QVERIFY(sameColour(darkPlate, over(backdrop, VantreStyle::cardFill(VantreScheme::dark, false))));

    // Within one window, a subtree set to the other scheme renders in it.
    KitScene mixed;
    // The window stays light and only the second card's parent is set to dark. That card starts at
    // y 70, so its middle is 70 + 19 = 89, and both cards must match the plates sampled from the
    // separate windows.
    QVERIFY(mixed.load(backdropQml
            + "VantreCard { x: 20; y: 20; padding: 9; Item { width: 100; height: 20 } }\n"
              "Item { VantreEnvironment.dark: true\n"
              "    VantreCard { x: 20; y: 70; padding: 9; Item { width: 100; height: 20 } } }",
        { .dark = false }));
    const QImage image = mixed.grab();
    QVERIFY(sameColour(KitScene::pixel(image, { 79, 39 }), lightPlate));
    QVERIFY(sameColour(KitScene::pixel(image, { 79, 89 }), darkPlate));
}

void TestVantreSurfaces::roundedRectPath_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<bool>("continuous");
    QTest::addRow("card") << QRectF(0, 0, 118, 38) << 10.0 << true;
    QTest::addRow("tile") << QRectF(5, 5, 28, 28) << 8.0 << true;
    QTest::addRow("compact plate, little room") << QRectF(0, 0, 40, 22) << 6.5 << true;
    QTest::addRow("circle") << QRectF(0, 0, 7, 7) << 3.5 << true;
    QTest::addRow("radius larger than the shape") << QRectF(0, 0, 30, 10) << 40.0 << true;
    QTest::addRow("circular corners") << QRectF(0, 0, 118, 38) << 10.0 << false;
}

// The checks down to the mid-edge points hold for every row, including the radius of 40 on a shape
// only 10 high, which has to be limited to fit. The diagonal checks run only where the continuous
// corner has its full extent available.
void TestVantreSurfaces::roundedRectPath()
{
    QFETCH(QRectF, rect);
    QFETCH(qreal, radius);
    QFETCH(bool, continuous);
    const QPainterPath path = VantreShapePath::roundedRect(rect, radius, continuous);
    // It fills its rectangle to the edges and no further, and leaves the very corners out.
    const QRectF bounds = path.boundingRect();
    QVERIFY(std::abs(bounds.left() - rect.left()) < 1e-6 && std::abs(bounds.right() - rect.right()) < 1e-6);
    QVERIFY(std::abs(bounds.top() - rect.top()) < 1e-6 && std::abs(bounds.bottom() - rect.bottom()) < 1e-6);
    QVERIFY(path.contains(rect.center()));
    QVERIFY(!path.contains(rect.topLeft() + QPointF(0.2, 0.2)));
    QVERIFY(!path.contains(rect.bottomRight() - QPointF(0.2, 0.2)));
    // Mid-edge points are inside: the straight parts survive.
    QVERIFY(path.contains(QPointF(rect.center().x(), rect.top() + 0.1)));
    QVERIFY(path.contains(QPointF(rect.left() + 0.1, rect.center().y())));
    // Where there is room, the corner crosses its diagonal about where a circular one of the same radius would.
    const double half = std::min(rect.width(), rect.height()) / 2;
    // Half the shorter side is what a corner can use before it meets its neighbour. With less room
    // than the extent asks for, the curve has to change and the positions below no longer apply.
    if (continuous && VantreShapePath::continuousExtent * radius <= half) {
        // A circular corner is centred at r, r and crosses the diagonal r / sqrt(2) short of that.
        // For a radius of 10 this is 2.93 along both axes, so 3.03 must be inside and 2.73
        // outside.
        const double onDiagonal = radius * (1 - M_SQRT1_2);
        QVERIFY(path.contains(rect.topLeft() + QPointF(onDiagonal + 0.1, onDiagonal + 0.1)));
        QVERIFY(!path.contains(rect.topLeft() + QPointF(onDiagonal - 0.2, onDiagonal - 0.2)));
        // ... but bends from further along the edge: at r from the corner a circular one is already straight.
        QVERIFY(!path.contains(rect.topLeft() + QPointF(0.05, radius)));
        // With a radius of 10, the point just inside the left edge is still cut off 10 down from
        // the corner, but filled at 16.
        QVERIFY(path.contains(rect.topLeft() + QPointF(0.05, radius * 1.6)));
    }
}

void TestVantreSurfaces::shadowImage()
{
    const QColor tint = VantreStyle::withOpacity(QColor::fromRgbF(0.1f, 0.4f, 0.9f), 0.24);
    // The first two arguments are in points and the last is the scale. The shape's middle, 24, 26,
    // is therefore device pixel 48, 52, and its bottom edge at 12 + 28 = 40 is device row 80,
    // which puts the sample at row 82 one point below it.
    const QImage shadow = VantreShadow::render({ 48, 48 }, { 10, 12, 28, 28 }, 8, true, tint, 4, 2.0);
    QCOMPARE(shadow.size(), QSize(96, 96));
    // Under the middle of the shape: the colour at its own opacity (premultiplied, so compare alpha).
    QCOMPARE(qAlpha(shadow.pixel(48, 52)), qRound(0.24 * 255));
    // Blurred beyond the shape's edge, fading out; nothing in the far corner.
    const int justOutside = qAlpha(shadow.pixel(48, 2 * 40 + 2));
    // The alpha must lie strictly between 0 and 61, the rounded full value: 0 would mean no blur
    // reached past the edge, 61 that the shape was drawn too large.
    QVERIFY(justOutside > 0 && justOutside < qRound(0.24 * 255));
    QCOMPARE(qAlpha(shadow.pixel(0, 0)), 0);
    // A fully transparent colour draws nothing at all.
    QVERIFY(VantreShadow::render({ 48, 48 }, { 10, 12, 28, 28 }, 8, true, Qt::transparent, 4, 2.0).isNull());
}

// Supplies main(). The moc include after it is needed because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_MAIN(TestVantreSurfaces)
#include "tst_surfaces.moc"
