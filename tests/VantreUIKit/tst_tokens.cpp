/*
 * Pins the design constants, colours, opacity arithmetic and animation timings to literal values,
 * first through the C++ functions and then through the QML singletons. Most checks are table
 * driven: a _data slot pairs an actual value with the expected one and its twin compares them.
 * Colours go through near(), because stored channels are rounded and exact equality would be too
 * strict. The last test evaluates QML expressions in an engine, so a mismatch between the C++ and
 * QML sides shows up there.
 */
#include "VantreMotion.h"
#include "VantrePrimitive.h"
#include "VantreQml.h"
#include "VantreStyle.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>
#include <memory>

// Needed by the QML test only: it keeps the static plugin in the executable, so that the import in
// the evaluated snippet can be resolved.
Q_IMPORT_QML_PLUGIN(VantreUIKitPlugin)

using Scheme = VantreScheme;
Q_DECLARE_METATYPE(std::function<QColor()>)

namespace {

// Channels run from 0 to 1 and are cast because QColor stores and accepts them as float here,
// while the tables are written in double.
QColor rgba(double r, double g, double b, double a)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

// Colours are stored with 16 bits per channel; compare at a precision well above what rendering can show.
bool near(const QColor &a, const QColor &b)
{
    // One 16-bit step is 1/65535, about 0.000015, so this forgives several steps of rounding. It
    // is still some 39 times finer than an 8-bit step of 1/255, so no visible difference passes.
    const double eps = 1e-4;
    return std::abs(a.redF() - b.redF()) < eps && std::abs(a.greenF() - b.greenF()) < eps
        && std::abs(a.blueF() - b.blueF()) < eps && std::abs(a.alphaF() - b.alphaF()) < eps;
}

// Prints channels on the same 0 to 1 scale as the tables, so a failure message can be compared
// with a row directly.
QString text(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.redF()).arg(c.greenF()).arg(c.blueF()).arg(c.alphaF());
}

} // namespace

// Tests without a _data twin, derivedOpacity and motion, run once; the others run once per row.
class TestVantreTokens : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void primitives_data();
    void primitives();
    void colours_data();
    void colours();
    void derivedOpacity();
    void motion();
    void qmlSingletons_data();
    void qmlSingletons();
};

// Expected values are written as 4.0 and not 4 because a value streamed into a row must have
// exactly the type its column declares.
void TestVantreTokens::primitives_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    QTest::addRow("s4") << VantrePrimitive::s4 << 4.0;
    QTest::addRow("s8") << VantrePrimitive::s8 << 8.0;
    QTest::addRow("s10") << VantrePrimitive::s10 << 10.0;
    QTest::addRow("s12") << VantrePrimitive::s12 << 12.0;
    QTest::addRow("s14") << VantrePrimitive::s14 << 14.0;
    QTest::addRow("s16") << VantrePrimitive::s16 << 16.0;
    QTest::addRow("r6 is 6.5, not 6") << VantrePrimitive::r6 << 6.5;
    QTest::addRow("r8") << VantrePrimitive::r8 << 8.0;
    QTest::addRow("r10") << VantrePrimitive::r10 << 10.0;
    QTest::addRow("r12") << VantrePrimitive::r12 << 12.0;
    QTest::addRow("r16") << VantrePrimitive::r16 << 16.0;
    QTest::addRow("minIconHit") << VantrePrimitive::minIconHit << 24.0;
    QTest::addRow("hairlineWidth") << VantrePrimitive::hairlineWidth << 0.5;
    QTest::addRow("strongLineWidth") << VantrePrimitive::strongLineWidth << 1.0;
    // The argument is increased contrast: false must give the hairline width, true the strong one.
    QTest::addRow("lineWidth standard") << VantrePrimitive::lineWidth(false) << 0.5;
    QTest::addRow("lineWidth increased") << VantrePrimitive::lineWidth(true) << 1.0;
}

void TestVantreTokens::primitives()
{
    QFETCH(double, value);
    QFETCH(double, expected);
    QCOMPARE(value, expected);
}

// The actual colours are computed while the table is built, and the test only compares. Rows cover
// both schemes wherever a token depends on one, except for the translucent popover, which has its
// light row only.
void TestVantreTokens::colours_data()
{
    using namespace VantreStyle;
    QTest::addColumn<QColor>("actual");
    QTest::addColumn<QColor>("expected");
    const Scheme d = Scheme::dark, l = Scheme::light;
    QTest::addRow("brand dark") << brand(d) << rgba(0.22, 0.58, 1.0, 1);
    QTest::addRow("brand light") << brand(l) << rgba(0.04, 0.46, 0.98, 1);
    QTest::addRow("cardFill dark") << cardFill(d, false) << rgba(1, 1, 1, 0.06);
    // Most neutral tokens turn from white to black in the light scheme, as the subtle fill and
    // hairline rows show. Card fills stay white in both and differ in opacity alone.
    QTest::addRow("cardFill light is white, not black") << cardFill(l, false) << rgba(1, 1, 1, 0.70);
    QTest::addRow("cardFill dark increased") << cardFill(d, true) << rgba(1, 1, 1, 0.11);
    QTest::addRow("cardFill light increased") << cardFill(l, true) << rgba(1, 1, 1, 0.95);
    QTest::addRow("subtleFill dark") << subtleFill(d) << rgba(1, 1, 1, 0.09);
    QTest::addRow("subtleFill light") << subtleFill(l) << rgba(0, 0, 0, 0.05);
    QTest::addRow("hairline dark") << hairline(d, false) << rgba(1, 1, 1, 0.10);
    QTest::addRow("hairline light") << hairline(l, false) << rgba(0, 0, 0, 0.08);
    QTest::addRow("hairline dark increased") << hairline(d, true) << rgba(1, 1, 1, 0.32);
    QTest::addRow("hairline light increased") << hairline(l, true) << rgba(0, 0, 0, 0.26);
    QTest::addRow("disabledFill dark") << disabledFill(d) << rgba(1, 1, 1, 0.10);
    QTest::addRow("disabledFill light") << disabledFill(l) << rgba(0, 0, 0, 0.08);
    QTest::addRow("disabledInk dark") << disabledInk(d) << rgba(1, 1, 1, 0.38);
    QTest::addRow("disabledInk light") << disabledInk(l) << rgba(0, 0, 0, 0.34);
    QTest::addRow("green") << green() << rgba(0.16, 0.72, 0.32, 1);
    QTest::addRow("orange") << orange() << rgba(0.96, 0.52, 0.0, 1);
    QTest::addRow("red") << red() << rgba(0.92, 0.24, 0.20, 1);
    QTest::addRow("primaryLabel dark") << primaryLabel(d) << rgba(1, 1, 1, 0.85);
    QTest::addRow("primaryLabel light") << primaryLabel(l) << rgba(0, 0, 0, 0.85);
    QTest::addRow("secondaryLabel dark") << secondaryLabel(d) << rgba(1, 1, 1, 0.55);
    QTest::addRow("secondaryLabel light") << secondaryLabel(l) << rgba(0, 0, 0, 0.50);
    QTest::addRow("popoverOpaque dark") << popoverOpaque(d) << rgba(0.145, 0.149, 0.165, 1);
    QTest::addRow("popoverOpaque light") << popoverOpaque(l) << rgba(0.96, 0.965, 0.978, 1);
    // Same red, green and blue as the opaque light popover above; only the opacity of 0.86 sets
    // them apart.
    QTest::addRow("popoverTranslucent light") << popoverTranslucent(l) << rgba(0.96, 0.965, 0.978, 0.86);
    // The plate takes the scheme and the outline takes the contrast flag, so the two pairs of rows
    // vary different things.
    QTest::addRow("highlight plate dark") << cardHighlightFill(orange(), d) << rgba(0.96, 0.52, 0, 0.13);
    QTest::addRow("highlight plate light") << cardHighlightFill(orange(), l) << rgba(0.96, 0.52, 0, 0.10);
    QTest::addRow("highlight outline standard") << cardHighlightStroke(orange(), false) << rgba(0.96, 0.52, 0, 0.34);
    QTest::addRow("highlight outline increased") << cardHighlightStroke(orange(), true) << rgba(0.96, 0.52, 0, 0.55);
}

void TestVantreTokens::colours()
{
    QFETCH(QColor, actual);
    QFETCH(QColor, expected);
    QVERIFY2(near(actual, expected), qPrintable(text(actual) + QStringLiteral(" != ") + text(expected)));
}

void TestVantreTokens::derivedOpacity()
{
    // The factor multiplies the colour's own opacity and keeps red, green and blue.
    const QColor half = rgba(0.2, 0.4, 0.6, 0.5);
    QVERIFY(near(VantreStyle::withOpacity(half, 0.5), rgba(0.2, 0.4, 0.6, 0.25)));
    // The dark fill has opacity 0.09, and 0.09 * 1.8 = 0.162; the light one below gives 0.05 * 1.8
    // = 0.09.
    QVERIFY(near(VantreStyle::withOpacity(VantreStyle::subtleFill(Scheme::dark), 1.8), rgba(1, 1, 1, 0.162)));
    QVERIFY(near(VantreStyle::withOpacity(VantreStyle::subtleFill(Scheme::light), 1.8), rgba(0, 0, 0, 0.09)));
    QVERIFY(near(VantreStyle::withOpacity(half, 3.0), rgba(0.2, 0.4, 0.6, 1.0)));
    QVERIFY(near(VantreStyle::withOpacity(half, -1.0), rgba(0.2, 0.4, 0.6, 0.0)));
    // The fixed colours are one shared instance each.
    QCOMPARE(&VantreStyle::red(), &VantreStyle::red());
}

void TestVantreTokens::motion()
{
    // With reduced motion there is no animation at all, which callers see as an empty optional and
    // not as a duration of zero.
    QCOMPARE(VantreMotion::quick(true), std::nullopt);
    QCOMPARE(VantreMotion::transition(true), std::nullopt);
    QCOMPARE(VantreMotion::quick(false), VantreAnimation { 0.14 });
    QCOMPARE(VantreMotion::transition(false), VantreAnimation { 0.16 });
    // The animation holds seconds, so 0.14 becomes 140 ms. Dereferencing the optional is fine
    // because a failed comparison above would already have left the test.
    QCOMPARE(VantreMotion::quick(false)->durationMs(), 140);
    const QEasingCurve curve = VantreMotion::easeOut();
    QCOMPARE(curve.valueForProgress(0.0), 0.0);
    QCOMPARE(curve.valueForProgress(1.0), 1.0);
    QVERIFY(curve.valueForProgress(0.5) > 0.6); // ease-out: most of the way there by half time
}

// The QML functions take a bool for dark where C++ takes a scheme, so cardFill(false, false) is
// the light, standard contrast fill.
void TestVantreTokens::qmlSingletons_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("expected");
    QTest::addRow("r6") << "VantrePrimitive.r6" << QVariant(6.5);
    QTest::addRow("minIconHit") << "VantrePrimitive.minIconHit" << QVariant(24.0);
    QTest::addRow("lineWidth") << "VantrePrimitive.lineWidth(true)" << QVariant(1.0);
    QTest::addRow("cardFill") << "VantreStyle.cardFill(false, false)" << QVariant(rgba(1, 1, 1, 0.70));
    QTest::addRow("hairline") << "VantreStyle.hairline(true, true)" << QVariant(rgba(1, 1, 1, 0.32));
    QTest::addRow("brand") << "VantreStyle.brand(true)" << QVariant(rgba(0.22, 0.58, 1.0, 1));
    QTest::addRow("secondaryLabel") << "VantreStyle.secondaryLabel(false)" << QVariant(rgba(0, 0, 0, 0.5));
    QTest::addRow("red") << "VantreStyle.red" << QVariant(rgba(0.92, 0.24, 0.20, 1));
    QTest::addRow("withOpacity") << "VantreStyle.withOpacity(VantreStyle.orange, 0.24)"
                                 << QVariant(rgba(0.96, 0.52, 0, 0.24));
    QTest::addRow("quick off") << "VantreMotion.quick(false).duration" << QVariant(140);
    // QML gets an object in place of the C++ optional: reduced motion reads as enabled being
    // false, and, in the last row, as a duration of 0.
    QTest::addRow("quick reduced") << "VantreMotion.quick(true).enabled" << QVariant(false);
    QTest::addRow("quick on") << "VantreMotion.quick(false).enabled" << QVariant(true);
    QTest::addRow("transition") << "VantreMotion.transition(false).duration" << QVariant(160);
    QTest::addRow("transition reduced") << "VantreMotion.transition(true).duration" << QVariant(0);
}

// Wraps the expression in a minimal object whose one property holds the result, so bindings,
// singletons and type conversion are exercised as real QML would use them.
void TestVantreTokens::qmlSingletons()
{
    QFETCH(QString, expression);
    QFETCH(QVariant, expected);
    QQmlEngine engine;
    VantreQml::addImportPaths(engine);
    QQmlComponent component(&engine);
    component.setData(
        ("import QtQml\nimport VantreUIKit\nQtObject { property var value: " + expression + " }").toUtf8(), QUrl());
    // The caller owns what create() returns. Being declared last, the object is destroyed before
    // its component and engine.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    // Reads the result as a QVariant; the expected value's type then picks the comparison. Colours
    // use near(), while numbers and bools are compared as doubles, so false counts as 0 and an
    // integer duration still equals 140.
    const QVariant value = object->property("value");
    if (expected.metaType() == QMetaType::fromType<QColor>())
        QVERIFY2(near(value.value<QColor>(), expected.value<QColor>()), qPrintable(text(value.value<QColor>())));
    else
        QCOMPARE(value.toDouble(), expected.toDouble());
}

// Supplies main(), with the moc output included after it since the test class is declared in this
// .cpp file.
QTEST_MAIN(TestVantreTokens)
#include "tst_tokens.moc"
