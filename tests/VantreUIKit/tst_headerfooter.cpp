/*
 * Loads small QML snippets with a VantreHeader or a VantreFooter into a KitScene and checks what
 * comes out: item properties, positions, grabbed pixels, the accessibility tree and the signals a
 * click sends. The header snippets are built by one helper, which puts them on a plain backdrop of
 * known colour so that pixels beside the header can be compared. Items are looked up by
 * objectName, so the names in the snippets and those set inside the kit's own QML must match the
 * strings used here. Every test loads its own scenes, so no state passes from one to the next.
 */
#include "VantreStyle.h"
#include "kit/KitScene.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VantreUIKitPlugin)

namespace {

// The same colour as in backdropQml below (0x80 = 128, 0x88 = 136, 0x90 = 144); change both
// together, or the shadow checks compare against the wrong colour.
const QColor backdrop(128, 136, 144);
const QByteArray backdropQml = "Rectangle { anchors.fill: parent; color: \"#808890\" }\n";

// Both arguments are pasted as QML source: gradient must be an array expression, and extra may
// hold property settings, child objects or both, separated by semicolons. An empty extra leaves
// the subtitle unset.
QByteArray header(
    const QByteArray &extra, const QByteArray &gradient = "[Qt.rgba(0.35, 0.65, 1, 1), Qt.rgba(0.1, 0.4, 0.9, 1)]")
{
    return backdropQml
        + "VantreHeader { objectName: \"header\"; x: 10; y: 10; width: 300; title: \"Tarnwick\"; "
          "dotColor: VantreStyle.green; iconName: \"network\"; iconGradient: "
        + gradient + "; " + extra + " }";
}

// Every accessible object below iface, depth first.
void collect(QAccessibleInterface *iface, QList<QAccessibleInterface *> &out)
{
    // A child may come back null and is skipped. The starting object itself is not added to the
    // list.
    for (int i = 0; i < iface->childCount(); ++i) {
        if (QAccessibleInterface *child = iface->child(i)) {
            out << child;
            collect(child, out);
        }
    }
}

// Follows visual parents, not QObject parents, and counts the ancestor as within itself. A null
// object, or one that is not a QQuickItem, gives false.
bool isWithin(QObject *object, QQuickItem *ancestor)
{
    for (auto *item = qobject_cast<QQuickItem *>(object); item; item = item->parentItem()) {
        if (item == ancestor)
            return true;
    }
    return false;
}

} // namespace

// Qt Test runs the private slots in the order declared here; a slot ending in _data is not a test
// but supplies the rows for the one with the same name.
class TestVantreHeaderFooter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void subtitleAbsentAndEmptyLookTheSame();
    void subtitleShownWhenPresent();
    void tileShadowTakesTheLastColour_data();
    void tileShadowTakesTheLastColour();
    void trailingViewAtTheEnd();
    void accessibilitySkipsTileAndDot();
    void footerSettingsButton_data();
    void footerSettingsButton();
    void footerQuitCallsOnlyQuit();
    void footerStatusLine_data();
    void footerStatusLine();
};

// Comparing whole grabs catches what the height alone would miss, such as a title shifted by the
// spacing of a hidden subtitle.
void TestVantreHeaderFooter::subtitleAbsentAndEmptyLookTheSame()
{
    KitScene absent, empty;
    QVERIFY(absent.load(header(QByteArray())));
    QVERIFY(empty.load(header("subtitle: \"\"")));
    QCOMPARE(absent.find("header")->height(), empty.find("header")->height());
    QVERIFY(!absent.find("subtitle")->isVisible());
    QVERIFY(!empty.find("subtitle")->isVisible());
    QCOMPARE(absent.grab(), empty.grab());
    // A binding to a missing value yields undefined in QML, so it has to look like no subtitle at
    // all, not like text.
    KitScene undefinedSubtitle;
    QVERIFY(undefinedSubtitle.load(header("subtitle: undefined")));
    QCOMPARE(undefinedSubtitle.grab(), absent.grab());
}

void TestVantreHeaderFooter::subtitleShownWhenPresent()
{
    KitScene absent, present;
    QVERIFY(absent.load(header(QByteArray())));
    QVERIFY(present.load(header("subtitle: \"2 active dev ports\"")));
    auto *subtitle = present.find("subtitle");
    QVERIFY(subtitle->isVisible());
    QCOMPARE(subtitle->property("text").toString(), QStringLiteral("2 active dev ports"));
    QCOMPARE(subtitle->property("size").toReal(), 11.0);
    QVERIFY(
        sameColour(subtitle->property("color").value<QColor>(), VantreStyle::secondaryLabel(VantreScheme::light), 1));
    // One point below the title row.
    auto *title = present.find("title");
    // Measured from the bottom of the title's parent row, not of the title, so the row's full
    // height counts. Both positions are mapped into the header because the two items need not
    // share a parent.
    QCOMPARE(subtitle->mapToItem(present.find("header"), QPointF()).y(),
        title->parentItem()->mapToItem(present.find("header"), QPointF()).y() + title->parentItem()->height() + 1);
    QVERIFY(present.grab() != absent.grab());
}

// Both shadowed rows end in red. The green in the middle of three colours exposes code that takes
// the second colour instead of the last, and the empty list has no last colour to take.
void TestVantreHeaderFooter::tileShadowTakesTheLastColour_data()
{
    QTest::addColumn<QByteArray>("gradient");
    QTest::addColumn<bool>("shadowed");
    QTest::addRow("two colours") << QByteArray("[\"#5aa6ff\", \"#ff0000\"]") << true;
    QTest::addRow("three colours") << QByteArray("[\"#5aa6ff\", \"#00ff00\", \"#ff0000\"]") << true;
    QTest::addRow("empty") << QByteArray("[]") << false;
}

void TestVantreHeaderFooter::tileShadowTakesTheLastColour()
{
    QFETCH(QByteArray, gradient);
    QFETCH(bool, shadowed);
    KitScene scene;
    QVERIFY(scene.load(header(QByteArray(), gradient)));
    auto *header = scene.find("header");
    const QColor shadowColour = header->property("shadowColor").value<QColor>();
    // With no gradient only the alpha matters, since a fully transparent shadow shows nothing
    // whatever its colour.
    if (shadowed)
        QVERIFY(sameColour(shadowColour, QColor::fromRgbF(1, 0, 0, 0.24f), 1));
    else
        QCOMPARE(shadowColour.alpha(), 0);

    auto *tile = scene.find("iconTile");
    QCOMPARE(tile->size(), QSizeF(28, 28));
    const QPointF bottomCentre = tile->mapToScene(QPointF(14, 28));
    // Just below the tile, where the shadow falls (2 points down): reddish when shadowed, backdrop otherwise.
    const QColor below = KitScene::pixel(scene.grab(), bottomCentre + QPointF(0, 1));
    // Red at 0.24 over the backdrop would give at most 128 × 0.76 + 255 × 0.24 = 158 red and 136 ×
    // 0.76 = 103 green. The limits, red above 136 and green below 136, leave room for a fainter
    // shadow at this point.
    if (shadowed)
        QVERIFY2(below.red() > backdrop.red() + 8 && below.green() < backdrop.green(), describe(below));
    else
        QVERIFY2(sameColour(below, backdrop), describe(below));
    // The tile itself is painted top to bottom in the gradient's colours.
    const QImage image = scene.grab();
    // Sampled half a point inside each edge: the first colour, #5aa6ff, has full blue, and the
    // last, #ff0000, has none. An empty gradient has no colours to look for.
    if (shadowed) {
        const QColor top = KitScene::pixel(image, tile->mapToScene(QPointF(14, 0.5)));
        const QColor bottom = KitScene::pixel(image, tile->mapToScene(QPointF(14, 27.5)));
        QVERIFY2(top.blue() > 200 && bottom.red() > 200 && bottom.blue() < 60, describe(top) + describe(bottom));
    }
}

void TestVantreHeaderFooter::trailingViewAtTheEnd()
{
    KitScene scene;
    QVERIFY(scene.load(header("VantreIconButton { objectName: \"refresh\"; symbol: \"arrow.clockwise\"; "
                              "label: \"Refresh ports\"; size: 12 }")));
    auto *header = scene.find("header");
    auto *refresh = scene.find("refresh");
    const QPointF topLeft = refresh->mapToItem(header, QPointF());
    // The button's right edge must meet the header's own right edge, with no margin left over.
    QCOMPARE(topLeft.x() + refresh->width(), header->width());
    QCOMPARE(topLeft.y() + refresh->height() / 2, header->height() / 2); // centred vertically
    // Tile, then title 10 points further.
    QCOMPARE(scene.find("iconTile")->mapToItem(header, QPointF()).x(), 0.0);
    // 28 points of tile plus the gap of 10 gives 38.
    QCOMPARE(scene.find("title")->mapToItem(header, QPointF()).x(), 38.0);
}

// Puts header, footer and a button in one scene, walks the window's whole accessibility tree and
// gathers the names in a list. Duplicates are kept, so a count of exactly one rejects both a
// missing control and one that is read twice.
void TestVantreHeaderFooter::accessibilitySkipsTileAndDot()
{
    KitScene scene;
    QVERIFY(scene.load(header("subtitle: \"1 active dev port\"; VantreIconButton { symbol: \"arrow.clockwise\"; "
                              "label: \"Refresh ports\" }")
            + "\nVantreFooter { y: 60; width: 300; statusText: \"3 listening\" }"
              "\nVantreAccentButton { y: 100; text: \"Stop\" }",
        {}, { 320, 140 }));
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&scene.window());
    QVERIFY(root);
    QList<QAccessibleInterface *> all;
    collect(root, all);
    QStringList names;
    auto *tile = scene.find("iconTile");
    for (QAccessibleInterface *iface : all) {
        names << iface->text(QAccessible::Name);
        // Checks the tile and everything inside it, so an exposed glyph within the tile fails as
        // well.
        QVERIFY2(!isWithin(iface->object(), tile), "the icon tile is in the accessibility tree");
        // An interface may have no object behind it. Types defined in QML get a generated suffix
        // on their class name, so only the start is compared.
        const QString type = iface->object() ? QString::fromLatin1(iface->object()->metaObject()->className()) : "";
        QVERIFY2(!type.startsWith(QLatin1String("VantreStatusDot")), "the status dot is in the accessibility tree");
    }
    // Title and subtitle are read; every control once, by its own name, not once more by its label text.
    for (const char *name :
        { "Tarnwick", "1 active dev port", "Refresh ports", "3 listening", "Preferences", "Quit", "Stop" })
        QVERIFY2(names.count(QString::fromLatin1(name)) == 1, qPrintable(name + (": " + names.join(", "))));
}

void TestVantreHeaderFooter::footerSettingsButton_data()
{
    QTest::addColumn<bool>("showSettings");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("help");
    QTest::addRow("main panel") << false << "gearshape"
                                << "Preferences";
    QTest::addRow("settings panel") << true << "chevron.left.circle.fill"
                                    << "Back";
}

void TestVantreHeaderFooter::footerSettingsButton()
{
    QFETCH(bool, showSettings);
    QFETCH(QString, symbol);
    QFETCH(QString, help);
    KitScene scene;
    QVERIFY(scene.load(QByteArray("VantreFooter { objectName: \"footer\"; width: 300; statusText: \"3 ports\"; "
                                  "showSettings: ")
            + (showSettings ? "true" : "false") + " }",
        {}, { 320, 60 }));
    auto *footer = scene.find("footer");
    auto *button = scene.find("settingsButton");
    QCOMPARE(button->property("symbol").toString(), symbol);
    QCOMPARE(button->property("label").toString(), help);
    // The tooltip is an object of its own, so its text is checked separately from the button's
    // label.
    QCOMPARE(qvariant_cast<QObject *>(button->property("toolTip"))->property("text").toString(), help);
    QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), help);
    QCOMPARE(button->property("size").toReal(), 12.5);
    QVERIFY(sameColour(button->property("tint").value<QColor>(), VantreStyle::secondaryLabel(VantreScheme::light), 1));

    // The signals are looked up by string because a QQuickItem pointer offers no C++ member for
    // signals declared in QML.
    QSignalSpy toggle(footer, SIGNAL(toggleSettings()));
    QSignalSpy quit(footer, SIGNAL(quit()));
    // The click goes to the window and not to the button, so it also shows that nothing lies on
    // top of the button.
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, scene.centreOf(button));
    QCOMPARE(toggle.count(), 1);
    QCOMPARE(quit.count(), 0);
    // The footer does not flip the flag itself.
    QCOMPARE(footer->property("showSettings").toBool(), showSettings);
    // The owner flips it: the symbol and help text swap.
    footer->setProperty("showSettings", !showSettings);
    QVERIFY(button->property("symbol").toString() != symbol);
}

void TestVantreHeaderFooter::footerQuitCallsOnlyQuit()
{
    KitScene scene;
    QVERIFY(
        scene.load("VantreFooter { objectName: \"footer\"; width: 300; statusText: \"3 ports\" }", {}, { 320, 60 }));
    auto *footer = scene.find("footer");
    auto *quitButton = scene.find("quitButton");
    // The text, its size, weight and colour belong to the button's content item, so they are read
    // from there.
    auto *label = qvariant_cast<QQuickItem *>(quitButton->property("contentItem"));
    QCOMPARE(label->property("text").toString(), QStringLiteral("Quit"));
    QCOMPARE(label->property("size").toReal(), 11.5);
    QCOMPARE(label->property("weight").toInt(), int(QFont::Medium));
    QVERIFY(sameColour(label->property("color").value<QColor>(), VantreStyle::secondaryLabel(VantreScheme::light), 1));
    QCOMPARE(label->x(), 4.0);
    // The 4 points to the left of the label, and as many to its right, make up the 8.
    QCOMPARE(quitButton->implicitWidth(), label->implicitWidth() + 8);
    QSignalSpy toggle(footer, SIGNAL(toggleSettings()));
    QSignalSpy quit(footer, SIGNAL(quit()));
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, scene.centreOf(quitButton));
    QCOMPARE(quit.count(), 1);
    QCOMPARE(toggle.count(), 0);
    // The right end of the row, after the settings button, 4 points apart.
    QCOMPARE(quitButton->mapToItem(footer, QPointF()).x() + quitButton->width(), footer->width());
    auto *settings = scene.find("settingsButton");
    QCOMPARE(settings->mapToItem(footer, QPointF()).x() + settings->width() + 4,
        quitButton->mapToItem(footer, QPointF()).x());
}

// The column cut says whether the text must be elided in a footer 300 points wide.
void TestVantreHeaderFooter::footerStatusLine_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("cut");
    QTest::addRow("short") << "3 listening" << false;
    QTest::addRow("long") << QString("A status line far too long to fit beside the two buttons of the footer row")
                          << true;
    QTest::addRow("empty") << QString() << false;
}

void TestVantreHeaderFooter::footerStatusLine()
{
    QFETCH(QString, status);
    QFETCH(bool, cut);
    KitScene scene;
    QVERIFY(scene.load("VantreFooter { objectName: \"footer\"; width: 300 }", {}, { 320, 60 }));
    auto *footer = scene.find("footer");
    // Set after loading, so the line must also follow a status that changes while the footer is
    // shown.
    footer->setProperty("statusText", status);
    auto *text = scene.find("status");
    // Layout may settle only after events have run, so the value is polled until it matches or the
    // wait times out.
    QTRY_COMPARE(text->property("truncated").toBool(), cut);
    // Not compared with exactly 1, so an empty status may report no line at all.
    QVERIFY(text->property("lineCount").toInt() <= 1);
    QVERIFY(sameColour(text->property("color").value<QColor>(), VantreStyle::secondaryLabel(VantreScheme::light), 1));
    // Whatever the text, the buttons stay at the trailing edge.
    auto *quitButton = scene.find("quitButton");
    // The long status is the hard case: without eliding it would push the buttons past the right
    // edge.
    QCOMPARE(quitButton->mapToItem(footer, QPointF()).x() + quitButton->width(), footer->width());
}

// Supplies main() with a GUI application, which the windows of the scenes need. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestVantreHeaderFooter)
#include "tst_headerfooter.moc"
