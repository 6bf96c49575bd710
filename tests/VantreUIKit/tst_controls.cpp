/*
 * Loads small QML snippets into a KitScene, drives them with simulated mouse and keyboard input,
 * and checks the kit's buttons, switch row, focus rings and overlays. The rows of a _data slot
 * supply snippets or values; the matching test reads the controls' properties by name and, where
 * the drawn result matters, compares pixels grabbed from the window. Every test call builds its
 * own scene, so no row depends on what an earlier one left behind. Plain QCOMPARE and QVERIFY
 * demand a result at once, while the QTRY forms poll for it, so swapping one for the other changes
 * what is tested.
 */
#include "VantreFont.h"
#include "VantreStyle.h"
#include "kit/KitScene.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// A statically linked plugin has to be referenced from the program, or the linker may leave it out
// and the import of VantreUIKit in each scene would fail.
Q_IMPORT_QML_PLUGIN(VantreUIKitPlugin)

namespace {

// The same opaque colour twice, for C++ and for QML: 128, 136, 144 is #808890. Change both
// together, or the pixel comparisons against backdrop fail.
const QColor backdrop(128, 136, 144);
const QByteArray backdropQml = "Rectangle { anchors.fill: parent; color: \"#808890\" }\n";

QColor colourOf(QObject *object, const char *property)
{
    return object->property(property).value<QColor>();
}

// Compares the unrounded channels, alpha included, and does no compositing. The margin of 1/512 is
// about half of one 8-bit step (1/255), so fills of alpha 0.05 and 0.09 stay distinct, while float
// rounding passes.
bool near(const QColor &a, const QColor &b)
{
    const double eps = 1.0 / 512;
    return std::abs(a.redF() - b.redF()) < eps && std::abs(a.greenF() - b.greenF()) < eps
        && std::abs(a.blueF() - b.blueF()) < eps && std::abs(a.alphaF() - b.alphaF()) < eps;
}

// Reads the property by name, so the control's C++ class need not be known here. The cast gives
// null when the property is missing or holds no item.
QQuickItem *background(QQuickItem *control)
{
    return qvariant_cast<QQuickItem *>(control->property("background"));
}

QQuickItem *contentItem(QQuickItem *control)
{
    return qvariant_cast<QQuickItem *>(control->property("contentItem"));
}

// The text of every visible Text item under item.
QStringList visibleTexts(QQuickItem *item)
{
    QStringList texts;
    // isVisible() is the effective visibility, which is false under a hidden parent too, so the
    // whole branch can be dropped here.
    if (!item->isVisible())
        return texts;
    // The class is tested by name because QQuickText is not in Qt's public headers. A visible Text
    // with an empty string still adds an entry.
    if (item->inherits("QQuickText"))
        texts << item->property("text").toString();
    // Walks the visual children, not the QObject children, so the list follows what is shown; a
    // parent's text comes before those of its children.
    for (QQuickItem *child : item->childItems())
        texts << visibleTexts(child);
    return texts;
}

} // namespace

// Qt Test runs the private slots in the order declared and pairs a test with its rows by name: the
// slot with the suffix _data runs first and fills the table that QFETCH reads.
class TestVantreControls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void iconButtonFrame_data();
    void iconButtonFrame();
    void iconButtonHover_data();
    void iconButtonHover();
    void accentButtonMeasures_data();
    void accentButtonMeasures();
    void pressedLook_data();
    void pressedLook();
    void disabledLook_data();
    void disabledLook();
    void labelColour_data();
    void labelColour();
    void toggleRowWritesThroughItsOwner();
    void keyboardFocusRingAndKeys_data();
    void keyboardFocusRingAndKeys();
    void overlaysTakeTheEnvironmentOfTheirItem_data();
    void overlaysTakeTheEnvironmentOfTheirItem();
};

// Only the symbol's size varies; the expected frame is 24 by 24 in every row.
void TestVantreControls::iconButtonFrame_data()
{
    QTest::addColumn<qreal>("size");
    QTest::addRow("11.5") << 11.5;
    QTest::addRow("12.5") << 12.5;
    QTest::addRow("20, larger than the frame") << 20.0;
}

void TestVantreControls::iconButtonFrame()
{
    // The number is spliced into the QML source as text, so 11.5 becomes "size: 11.5" and 20.0
    // becomes "size: 20".
    QFETCH(qreal, size);
    KitScene scene;
    QVERIFY(
        scene.load("VantreIconButton { objectName: \"button\"; symbol: \"gearshape\"; label: \"Preferences\"; size: "
            + QByteArray::number(size) + " }"));
    auto *button = scene.find("button");
    QCOMPARE(button->width(), 24.0);
    QCOMPARE(button->height(), 24.0);
    QCOMPARE(background(button)->size(), QSizeF(24, 24));
    // The symbol is found by the object name it carries inside the kit's own QML; renaming it
    // there breaks this lookup.
    auto *symbol = button->findChild<QQuickItem *>("symbol");
    QCOMPARE(symbol->property("pointSize").toReal(), size);
    QCOMPARE(symbol->property("weight").toInt(), int(QFont::Medium));
    // Centred in the frame.
    const QPointF centre = symbol->mapToItem(button, QPointF(symbol->width() / 2, symbol->height() / 2));
    QCOMPARE(centre, QPointF(12, 12));
    // One text for both the tooltip and the accessible name.
    auto *toolTip = qvariant_cast<QObject *>(button->property("toolTip"));
    QCOMPARE(toolTip->property("text").toString(), QStringLiteral("Preferences"));
    // Qt keeps ownership of the returned interface, so it is not deleted here. Null means that the
    // button has no accessible interface, hence the check before use.
    auto *accessible = QAccessible::queryAccessibleInterface(button);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Preferences"));
    QCOMPARE(accessible->role(), QAccessible::Button);
}

void TestVantreControls::iconButtonHover_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addRow("light") << false;
    QTest::addRow("dark") << true;
}

void TestVantreControls::iconButtonHover()
{
    QFETCH(bool, dark);
    const VantreScheme scheme = vantreScheme(dark);
    KitScene scene;
    // The backdrop is declared first and so lies under the button, which gives translucent plates
    // a known opaque colour to blend with.
    QVERIFY(scene.load(backdropQml
            + "VantreIconButton { objectName: \"button\"; x: 20; y: 20; symbol: \"lock.open\"; "
              "label: \"Protect port :3000\"; tint: VantreStyle.orange; size: 11.5 }",
        { .dark = dark }));
    auto *button = scene.find("button");
    auto *symbol = button->findChild<QQuickItem *>("symbol");
    auto *toolTip = qvariant_cast<QObject *>(button->property("toolTip"));
    // The string form of the signal is needed because the button is known here only as a
    // QQuickItem, which declares no clicked().
    QSignalSpy clicked(button, SIGNAL(clicked()));

    // At rest: the tint on a transparent plate.
    QTest::mouseMove(&scene.window(), QPoint(150, 100));
    QVERIFY(!button->property("hovered").toBool());
    QCOMPARE(colourOf(symbol, "color"), VantreStyle::orange());
    QCOMPARE(colourOf(background(button), "fillColor").alpha(), 0);
    // The button covers 20 to 44 on both axes, so (22, 32) is two pixels inside its left edge at
    // mid-height, clear of the corners and of the symbol's centre. A transparent plate leaves the
    // backdrop unchanged there.
    QVERIFY(sameColour(KitScene::pixel(scene.grab(), { 22, 32 }), backdrop));

    // Hovered: the primary label colour on subtleFill, at once.
    QTest::mouseMove(&scene.window(), scene.centreOf(button));
    // No waiting here or in the colour checks that follow: easing the hover colours would make
    // them fail.
    QVERIFY(button->property("hovered").toBool());
    QVERIFY(near(colourOf(symbol, "color"), VantreStyle::primaryLabel(scheme)));
    QVERIFY(near(colourOf(background(button), "fillColor"), VantreStyle::subtleFill(scheme)));
    const QColor plate = KitScene::pixel(scene.grab(), { 22, 32 });
    // The property holds a translucent fill but the grabbed pixel is opaque, so the expected value
    // is that fill composited over the backdrop, with KitScene's tolerance of 2 per channel.
    QVERIFY2(sameColour(plate, over(backdrop, VantreStyle::subtleFill(scheme))), describe(plate));
    // Polled, since the tooltip may appear later than the hover colours.
    QTRY_VERIFY(toolTip->property("visible").toBool());

    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, scene.centreOf(button));
    QCOMPARE(clicked.count(), 1);

    // Leaving: back to rest.
    QTest::mouseMove(&scene.window(), QPoint(150, 100));
    QVERIFY(!button->property("hovered").toBool());
    QCOMPARE(colourOf(symbol, "color"), VantreStyle::orange());
    QCOMPARE(colourOf(background(button), "fillColor").alpha(), 0);
}

// horizontal and vertical are the padding on one side, in logical pixels. fontSize is the design
// size, which VantreFont::pointSizeFor turns into the point size that the label's font must have.
void TestVantreControls::accentButtonMeasures_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<qreal>("fontSize");
    QTest::addColumn<int>("weight");
    QTest::addColumn<qreal>("horizontal");
    QTest::addColumn<qreal>("vertical");
    QTest::addColumn<qreal>("radius");
    QTest::addRow("accent") << QByteArray("VantreAccentButton") << false << 12.5 << int(QFont::DemiBold) << 14.0 << 7.0
                            << 8.0;
    QTest::addRow("accent, compact") << QByteArray("VantreAccentButton") << true << 11.5 << int(QFont::DemiBold) << 10.0
                                     << 4.5 << 6.5;
    QTest::addRow("tonal") << QByteArray("VantreTonalButton") << false << 12.5 << int(QFont::Medium) << 12.0 << 6.0
                           << 8.0;
    QTest::addRow("tonal, compact") << QByteArray("VantreTonalButton") << true << 11.5 << int(QFont::Medium) << 9.0
                                    << 4.0 << 6.5;
}

void TestVantreControls::accentButtonMeasures()
{
    QFETCH(QByteArray, type);
    QFETCH(bool, compact);
    QFETCH(qreal, fontSize);
    QFETCH(int, weight);
    QFETCH(qreal, horizontal);
    QFETCH(qreal, vertical);
    QFETCH(qreal, radius);
    KitScene scene;
    QVERIFY(scene.load(
        type + " { objectName: \"button\"; text: \"Stop\"; compact: " + (compact ? "true" : "false") + " }"));
    auto *button = scene.find("button");
    auto *label = contentItem(button);
    const QFont font = label->property("font").value<QFont>();
    QCOMPARE(font.pointSizeF(), VantreFont::pointSizeFor(fontSize));
    QCOMPARE(font.weight(), QFont::Weight(weight));
    // The label's position is relative to the button, so x and y are the left and top padding
    // themselves.
    QCOMPARE(label->x(), horizontal);
    QCOMPARE(label->y(), vertical);
    // The button must take its size from the label's implicit size plus both paddings: a label 30
    // wide gives 30 + 2 * 14 = 58 for the accent button and 30 + 2 * 10 = 50 for the compact one.
    // No text width is fixed here, so the test holds for other fonts.
    QCOMPARE(button->width(), label->implicitWidth() + 2 * horizontal);
    QCOMPARE(button->height(), label->implicitHeight() + 2 * vertical);
    QCOMPARE(background(button)->property("radius").toReal(), radius);
    QCOMPARE(background(button)->size(), button->size());
}

void TestVantreControls::pressedLook_data()
{
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<QColor>("resting");
    QTest::addColumn<QColor>("pressed");
    // The brand colours are written out, so changing them in the kit fails these rows; red is read
    // from VantreStyle and follows the kit.
    const QColor lightBrand = QColor::fromRgbF(0.04f, 0.46f, 0.98f);
    const QColor darkBrand = QColor::fromRgbF(0.22f, 0.58f, 1.0f);
    const QColor red = VantreStyle::red();
    // Works on a copy and replaces the alpha instead of scaling it, which comes to the same for
    // the opaque colours passed in.
    const auto alpha = [](QColor c, double a) {
        c.setAlphaF(float(a));
        return c;
    };
    const QByteArray accent = "VantreAccentButton { objectName: \"button\"; x: 20; y: 20; text: \"Stop\" }";
    const QByteArray redAccent
        = "VantreAccentButton { objectName: \"button\"; x: 20; y: 20; text: \"Stop\"; compact: true; "
          "tint: VantreStyle.red }";
    const QByteArray tonal = "VantreTonalButton { objectName: \"button\"; x: 20; y: 20; text: \"Cancel\" }";
    QTest::addRow("accent, brand, light") << accent << false << false << lightBrand << alpha(lightBrand, 0.82);
    QTest::addRow("accent, brand, dark") << accent << true << false << darkBrand << alpha(darkBrand, 0.82);
    QTest::addRow("accent, brand, reduced motion") << accent << false << true << lightBrand << alpha(lightBrand, 0.82);
    QTest::addRow("accent, red") << redAccent << true << false << red << alpha(red, 0.82);
    QTest::addRow("tonal, light") << tonal << false << false << QColor::fromRgbF(0, 0, 0, 0.05f)
                                  << QColor::fromRgbF(0, 0, 0, 0.09f);
    // Pressing multiplies the tonal plate's alpha by 1.8 in both schemes: 0.05 becomes 0.09 in
    // light, and 0.09 becomes 0.162 in dark.
    QTest::addRow("tonal, dark") << tonal << true << false << QColor::fromRgbF(1, 1, 1, 0.09f)
                                 << QColor::fromRgbF(1, 1, 1, 0.162f);
    QTest::addRow("tonal, reduced motion")
        << tonal << true << true << QColor::fromRgbF(1, 1, 1, 0.09f) << QColor::fromRgbF(1, 1, 1, 0.162f);
}

void TestVantreControls::pressedLook()
{
    QFETCH(QByteArray, qml);
    QFETCH(bool, dark);
    QFETCH(bool, reduceMotion);
    QFETCH(QColor, resting);
    QFETCH(QColor, pressed);
    KitScene scene;
    QVERIFY(scene.load(qml, { .dark = dark, .reduceMotion = reduceMotion }));
    auto *button = scene.find("button");
    auto *plate = background(button);
    QSignalSpy clicked(button, SIGNAL(clicked()));
    QVERIFY(near(colourOf(plate, "fillColor"), resting));
    QCOMPARE(button->scale(), 1.0);

    // Press and release are sent separately so that the button stays held down while the checks
    // between them run the event loop.
    QTest::mousePress(&scene.window(), Qt::LeftButton, {}, scene.centreOf(button));
    if (reduceMotion) {
        // At once, and without shrinking.
        QVERIFY(near(colourOf(plate, "fillColor"), pressed));
        QCOMPARE(button->scale(), 1.0);
    } else {
        // Eased: nothing has moved before the first animation frame; then it settles on the pressed look.
        QVERIFY(near(colourOf(plate, "fillColor"), resting));
        // Polls until the eased fill arrives, for the accent button from alpha 1 to 0.82. Colour
        // and scale are awaited one after the other, so they need not finish together.
        QTRY_VERIFY(near(colourOf(plate, "fillColor"), pressed));
        QTRY_COMPARE(button->scale(), 0.98);
    }
    // The press shrinks the button about its centre, so the centre is still the right point to
    // release on.
    QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, scene.centreOf(button));
    QCOMPARE(clicked.count(), 1); // the button's own action
    // The way back is polled in every row; with reduced motion the first look may already succeed.
    QTRY_VERIFY(near(colourOf(plate, "fillColor"), resting));
    QTRY_COMPARE(button->scale(), 1.0);
}

void TestVantreControls::disabledLook_data()
{
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("plate");
    // Both snippets set red, as tint or as foreground, so a disabled button that kept its own
    // colour would fail: the accent plate must turn to a faint black or white and the label to
    // disabledInk.
    const QByteArray accent
        = "VantreAccentButton { objectName: \"button\"; x: 20; y: 20; text: \"Stop\"; compact: true; "
          "tint: VantreStyle.red; enabled: false }";
    const QByteArray tonal = "VantreTonalButton { objectName: \"button\"; x: 20; y: 20; text: \"Cancel\"; "
                             "foreground: VantreStyle.red; enabled: false }";
    QTest::addRow("accent, light") << accent << false << QColor::fromRgbF(0, 0, 0, 0.08f);
    QTest::addRow("accent, dark") << accent << true << QColor::fromRgbF(1, 1, 1, 0.10f);
    // A disabled tonal button keeps its resting plate.
    QTest::addRow("tonal, light") << tonal << false << QColor::fromRgbF(0, 0, 0, 0.05f);
    QTest::addRow("tonal, dark") << tonal << true << QColor::fromRgbF(1, 1, 1, 0.09f);
}

void TestVantreControls::disabledLook()
{
    QFETCH(QByteArray, qml);
    QFETCH(bool, dark);
    QFETCH(QColor, plate);
    KitScene scene;
    QVERIFY(scene.load(qml, { .dark = dark }));
    auto *button = scene.find("button");
    QVERIFY(near(colourOf(background(button), "fillColor"), plate));
    QVERIFY(near(colourOf(contentItem(button), "color"), VantreStyle::disabledInk(vantreScheme(dark))));
    QSignalSpy clicked(button, SIGNAL(clicked()));
    QTest::mousePress(&scene.window(), Qt::LeftButton, {}, scene.centreOf(button));
    QTest::qWait(200); // longer than the press animation: nothing may start
    // Neither fill nor scale may differ from before the press, since a disabled button must not
    // show the pressed look even in passing.
    QVERIFY(near(colourOf(background(button), "fillColor"), plate));
    QCOMPARE(button->scale(), 1.0);
    QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, scene.centreOf(button));
    QCOMPARE(clicked.count(), 0);
}

// Without a foreground the tonal label must follow the scheme's primary label colour; a given
// foreground replaces it. The accent label is white.
void TestVantreControls::labelColour_data()
{
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("expected");
    QTest::addRow("tonal, no foreground, light")
        << QByteArray("VantreTonalButton { text: \"Go\" }") << false << VantreStyle::primaryLabel(VantreScheme::light);
    QTest::addRow("tonal, no foreground, dark")
        << QByteArray("VantreTonalButton { text: \"Go\" }") << true << VantreStyle::primaryLabel(VantreScheme::dark);
    QTest::addRow("tonal, foreground") << QByteArray("VantreTonalButton { text: \"Go\"; foreground: VantreStyle.red }")
                                       << true << VantreStyle::red();
    QTest::addRow("accent") << QByteArray("VantreAccentButton { text: \"Go\" }") << false << QColor(Qt::white);
}

void TestVantreControls::labelColour()
{
    QFETCH(QByteArray, qml);
    QFETCH(bool, dark);
    QFETCH(QColor, expected);
    KitScene scene;
    QVERIFY(scene.load(qml, { .dark = dark }));
    // These snippets give the button no object name. It is the only item in the scene's root, so
    // the first child is the button.
    auto *button = scene.root()->childItems().constFirst();
    QVERIFY(near(colourOf(contentItem(button), "color"), expected));
}

// Checks that the value flows one way: the row shows owner.value through the checked binding, and
// a click only reports the wanted value through onToggled. The owner then stores it or not. The
// three clicks ask for true, false and true, and the last is refused.
void TestVantreControls::toggleRowWritesThroughItsOwner()
{
    KitScene scene;
    // The owner accepts a write only while `accepting` is true, as a login-item service might refuse.
    QVERIFY(scene.load(
        "id: owner\n"
        "property bool value: false\n"
        "property bool accepting: true\n"
        "property var writes: []\n"
        "VantreToggleRow { objectName: \"row\"; width: 300; symbol: \"power\"; title: \"Open at login\"\n"
        "    checked: owner.value\n"
        "    onToggled: v => { owner.writes = owner.writes.concat([v]); if (owner.accepting) owner.value = v }"
        " }",
        {}, { 320, 60 }));
    auto *row = scene.find("row");
    auto *toggle = row->findChild<QQuickItem *>("switch");
    QVERIFY(toggle);
    // The title is the row's only text; the switch has an accessible name but no visible label.
    QCOMPARE(visibleTexts(row), QStringList { QStringLiteral("Open at login") });
    QCOMPARE(toggle->property("text").toString(), QString());
    QCOMPARE(QAccessible::queryAccessibleInterface(toggle)->text(QAccessible::Name), QStringLiteral("Open at login"));

    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, scene.centreOf(toggle));
    QCOMPARE(scene.root()->property("writes").toList(), QVariantList { true });
    QCOMPARE(scene.root()->property("value").toBool(), true);
    QCOMPARE(toggle->property("checked").toBool(), true);

    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, scene.centreOf(toggle));
    QCOMPARE(scene.root()->property("value").toBool(), false);
    QCOMPARE(toggle->property("checked").toBool(), false);

    // Refused: the write was asked for, nothing changed, and the switch shows the owner's value again.
    scene.root()->setProperty("accepting", false);
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, scene.centreOf(toggle));
    // The parentheses keep the preprocessor from splitting the braced list at its commas into
    // extra macro arguments.
    QCOMPARE(scene.root()->property("writes").toList(), (QVariantList { true, false, true }));
    QCOMPARE(scene.root()->property("value").toBool(), false);
    // A refusal leaves owner.value at false, so no change signal comes from the owner to correct
    // the switch; it has to return to the owner's value without one.
    QCOMPARE(toggle->property("checked").toBool(), false);

    // The owner's own changes show.
    scene.root()->setProperty("value", true);
    // This also shows that the earlier clicks did not cut the switch off from the owner's value.
    QCOMPARE(toggle->property("checked").toBool(), true);
}

// tabs is the number of Tab presses that reach the control from a window where nothing has focus:
// in the footer one for settings, two for quit. A new focusable item ahead of them shifts these
// counts. signal holds the SIGNAL() string, because the switch is counted by toggled() and the
// others by clicked().
void TestVantreControls::keyboardFocusRingAndKeys_data()
{
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<bool>("dark");
    const QByteArray icon = "VantreIconButton { objectName: \"control\"; x: 40; y: 40; symbol: \"gearshape\"; "
                            "label: \"Preferences\" }";
    const QByteArray accent = "VantreAccentButton { objectName: \"control\"; x: 40; y: 40; text: \"Stop\"; "
                              "compact: true; tint: VantreStyle.red }";
    const QByteArray tonal = "VantreTonalButton { objectName: \"control\"; x: 40; y: 40; text: \"Later\" }";
    const QByteArray toggle = "VantreSwitch { objectName: \"control\"; x: 40; y: 40 }";
    const QByteArray footer = "VantreFooter { x: 20; y: 40; width: 160 }";
    QTest::addRow("icon button, light") << icon << "control" << 1 << QByteArray(SIGNAL(clicked())) << false;
    QTest::addRow("icon button, dark") << icon << "control" << 1 << QByteArray(SIGNAL(clicked())) << true;
    QTest::addRow("accent button") << accent << "control" << 1 << QByteArray(SIGNAL(clicked())) << false;
    QTest::addRow("tonal button") << tonal << "control" << 1 << QByteArray(SIGNAL(clicked())) << false;
    QTest::addRow("switch") << toggle << "control" << 1 << QByteArray(SIGNAL(toggled())) << false;
    QTest::addRow("footer settings") << footer << "settingsButton" << 1 << QByteArray(SIGNAL(clicked())) << false;
    QTest::addRow("footer quit") << footer << "quitButton" << 2 << QByteArray(SIGNAL(clicked())) << true;
}

void TestVantreControls::keyboardFocusRingAndKeys()
{
    QFETCH(QByteArray, qml);
    QFETCH(QString, control);
    QFETCH(int, tabs);
    QFETCH(QByteArray, signal);
    QFETCH(bool, dark);
    KitScene scene;
    QVERIFY(scene.load(backdropQml + qml, { .dark = dark }));
    auto *item = scene.find(control);
    QVERIFY(item);
    auto *ring = item->findChild<QQuickItem *>("focusRing");
    QVERIFY(ring);
    // One spy counts the click and all the key presses, so the totals below build on each other.
    QSignalSpy activated(item, signal.constData());

    // A click acts but takes no keyboard focus, so no ring shows.
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, scene.centreOf(item));
    QCOMPARE(activated.count(), 1);
    QVERIFY(!item->hasActiveFocus());
    QVERIFY(!ring->isVisible());

    // Tab: the ring, in the brand colour, just outside the control's edge.
    for (int i = 0; i < tabs; ++i)
        QTest::keyClick(&scene.window(), Qt::Key_Tab);
    QVERIFY(item->hasActiveFocus());
    QVERIFY(ring->isVisible());
    // Two pixels left of the control at half its height. For the icon button at (40, 40), 24 high,
    // that is (38, 52) in the window, where only the ring can cover the backdrop.
    const QPointF leftOfEdge = item->mapToScene(QPointF(-2, item->height() / 2));
    const QColor ink = KitScene::pixel(scene.grab(), leftOfEdge);
    QVERIFY2(sameColour(ink, VantreStyle::brand(vantreScheme(dark)), 6), describe(ink));

    // Space, Return and Enter each activate it once, as a click does.
    int expected = 1;
    // The count stands at 1 after the click and must reach 2, 3 and 4. A control acting on both
    // press and release would already fail at the first key. Keep QCOMPARE here: QTRY_COMPARE
    // evaluates its arguments repeatedly and would increment expected each time.
    for (const Qt::Key key : { Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter }) {
        QTest::keyClick(&scene.window(), key);
        QCOMPARE(activated.count(), ++expected);
    }
}

void TestVantreControls::overlaysTakeTheEnvironmentOfTheirItem_data()
{
    QTest::addColumn<bool>("windowDark");
    QTest::addRow("dark branch in a light window") << false;
    QTest::addRow("light branch in a dark window") << true;
}

// Menus and tooltips show their items in the window's overlay, outside the branch that declares them; they
// still read that branch's scheme and contrast, and follow it while open.
void TestVantreControls::overlaysTakeTheEnvironmentOfTheirItem()
{
    QFETCH(bool, windowDark);
    // The branch is always the opposite of its window, so an overlay item that read the window's
    // scheme would give the wrong answer in both rows.
    const bool branchDark = !windowDark;
    KitScene scene;
    QVERIFY(scene.load(QByteArray(R"(
        Item {
            objectName: "branch"
            anchors.fill: parent
            VantreEnvironment.dark: )")
            + (branchDark ? "true" : "false") + R"(
            VantreEnvironment.increasedContrast: true
            VantreIconButton { objectName: "button"; symbol: "gearshape"; label: "Preferences" }
            VantreContextMenu {
                objectName: "menu"
                VantreMenuItem { objectName: "item"; text: "Copy URL" }
                VantreMenuSeparator { objectName: "separator" }
            }
        })",
        { .dark = windowDark }, { 240, 200 }));
    // A menu is a popup, not a QQuickItem, so it is looked up as a plain QObject. Its entries are
    // items and are found through QObject ownership, wherever they are displayed.
    auto *menu = scene.root()->findChild<QObject *>("menu");
    auto *item = scene.find("item");
    auto *separator = scene.find("separator");
    auto *toolTip = qvariant_cast<QObject *>(scene.find("button")->property("toolTip"));
    QVERIFY(menu && item && separator && toolTip);
    QVERIFY(QMetaObject::invokeMethod(menu, "open"));
    QTRY_VERIFY(item->isVisible());
    // Shown directly instead of by hovering, so the tooltip is open along with the menu.
    // setProperty() returns false if the property does not exist.
    QVERIFY(toolTip->setProperty("visible", true));
    // opened turns true only when the enter transition has finished, later than visible.
    QTRY_VERIFY(toolTip->property("opened").toBool());
    auto *tipLabel = qvariant_cast<QQuickItem *>(toolTip->property("contentItem"));
    QVERIFY(tipLabel);

    // A failed check inside the lambda is recorded but returns from the lambda only. The contrast
    // must be true in both calls: the branch sets it, while the window keeps KitEnv's default of
    // false.
    const auto expect = [&](bool dark) {
        QCOMPARE(item->property("dark").toBool(), dark);
        QVERIFY(near(colourOf(contentItem(item), "color"), VantreStyle::primaryLabel(vantreScheme(dark))));
        QCOMPARE(separator->property("dark").toBool(), dark);
        QCOMPARE(separator->property("increasedContrast").toBool(), true);
        QCOMPARE(tipLabel->property("dark").toBool(), dark);
    };
    expect(branchDark);
    // Gives the branch the window's scheme while both overlays are open. In the light window the
    // items go from dark to light, and with no wait in between the change has to reach them
    // synchronously.
    VantreEnvironment::of(scene.find("branch"))->setDark(windowDark);
    expect(windowDark);
}

// Supplies main() with the application object that windows need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestVantreControls)
#include "tst_controls.moc"
