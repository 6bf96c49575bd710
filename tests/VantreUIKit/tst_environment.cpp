/*
 * Checks how VantreEnvironment values pass down a QML tree: an item takes a value from the nearest
 * ancestor that sets it, then from its window, and finally from the desktop settings. Most tests
 * build the same probe tree with makeTree, change an environment from C++ through
 * VantreEnvironment::of, and read the result from plain properties on the probes. The comparisons
 * do not wait, so a change has to reach the bindings below it before the setter returns.
 */
#include "VantreDesktopSettings.h"
#include "VantreEnvironment.h"
#include "VantreQml.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// References the static QML plugin so that the linker keeps it; without this the import of
// VantreUIKit in the probe tree could not be resolved.
Q_IMPORT_QML_PLUGIN(VantreUIKitPlugin)

namespace {

// Every item named "probe*" mirrors its environment in plain properties, as a kit view would read it.
const QByteArray probeTree = R"(
import QtQuick
import QtQuick.Templates as T
import VantreUIKit
Item {
    objectName: "root"
    function inheritAgain() { lightAgain.VantreEnvironment.dark = undefined }
    component Probe: Item {
        property bool dark: VantreEnvironment.dark
        property bool contrast: VantreEnvironment.increasedContrast
        property bool opaque: VantreEnvironment.previewOpaque
    }
    Probe { objectName: "probeRoot" }
    Item {
        objectName: "darkBranch"
        VantreEnvironment.dark: true
        VantreEnvironment.previewOpaque: true
        Item { Probe { objectName: "probeDeep" } }
        Item {
            id: lightAgain
            objectName: "lightAgain"
            VantreEnvironment.dark: false
            Probe { objectName: "probeLightAgain" }
        }
        T.Popup {
            objectName: "popup"
            property bool dark: VantreEnvironment.dark
        }
    }
    Item { objectName: "plainBranch"; Probe { objectName: "probePlain" } }
}
)";

// Holds one loaded tree together with its engine. Members are destroyed in reverse order, so root
// goes before the engine its bindings run in; keep engine declared first.
struct Tree {
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickItem> root;
    // Searches QObject children at any depth, so it finds the popup, which is not an Item, but not
    // the root itself. Moving an item with setParentItem changes only its visual parent, so it can
    // still be found afterwards.
    QObject *find(const char *name) const { return root->findChild<QObject *>(QString::fromLatin1(name)); }
    // The name must exist in the tree: a null result from find is not checked.
    bool dark(const char *name) const { return find(name)->property("dark").toBool(); }
};

// Builds a tree from QML source. On failure it logs the component's error and returns a Tree whose
// root is null, so callers check root before using find or dark.
Tree makeTree(const QByteArray &qml = probeTree)
{
    Tree tree;
    tree.engine = std::make_unique<QQmlEngine>();
    // Has to come before setData, which resolves the imports while it compiles the source.
    VantreQml::addImportPaths(*tree.engine);
    QQmlComponent component(tree.engine.get());
    component.setData(qml, QUrl());
    // An object made by create without a parent belongs to the caller, so the unique_ptr is its
    // one owner. The component itself can go at the end of the function.
    tree.root.reset(qobject_cast<QQuickItem *>(component.create()));
    if (!tree.root)
        qWarning() << component.errorString();
    return tree;
}

} // namespace

class TestVantreEnvironment : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void subtreeInheritsAndOverrides();
    void resetInheritsAgain();
    void popupInheritsFromItsItem();
    void reparentingFollowsTheNewAncestor();
    void laterAncestorEnvironmentIsAdopted();
    void twoWindowsRenderInTheirOwnScheme();
    void desktopDefaults();
};

void TestVantreEnvironment::subtreeInheritsAndOverrides()
{
    Tree tree = makeTree();
    QVERIFY(tree.root);
    // Taken from the live settings rather than fixed, because it depends on the palette of the
    // machine running the test.
    const bool desktopDark = VantreDesktopSettings::instance()->dark();
    QCOMPARE(tree.dark("probeRoot"), desktopDark);
    QCOMPARE(tree.dark("probePlain"), desktopDark);
    // A plain Item without values of its own stands between this probe and darkBranch, so the
    // lookup has to pass through it.
    QCOMPARE(tree.dark("probeDeep"), true);
    QCOMPARE(tree.find("probeDeep")->property("opaque").toBool(), true);
    QCOMPARE(tree.dark("probeLightAgain"), false);
    // The override of one value leaves the others inherited.
    QCOMPARE(tree.find("probeLightAgain")->property("opaque").toBool(), true);
    QCOMPARE(tree.find("probePlain")->property("opaque").toBool(), false);

    // A change at the top of a branch reaches everything below that does not set the value itself.
    VantreEnvironment::of(tree.find("darkBranch"))->setDark(false);
    QCOMPARE(tree.dark("probeDeep"), false);
    // darkBranch and lightAgain both have environments but leave contrast unset, so the value from
    // the root has to pass through them.
    VantreEnvironment::of(tree.root.get())->setIncreasedContrast(true);
    QCOMPARE(tree.find("probeDeep")->property("contrast").toBool(), true);
    QCOMPARE(tree.find("probeLightAgain")->property("contrast").toBool(), true);
}

void TestVantreEnvironment::resetInheritsAgain()
{
    Tree tree = makeTree();
    QVERIFY(tree.root);
    VantreEnvironment *lightAgain = VantreEnvironment::of(tree.find("lightAgain"));
    // isSet tells a value set on this item from an inherited one, which reading dark alone could
    // not show.
    QVERIFY(lightAgain->isSet(VantreEnvironment::Value::dark));
    QSignalSpy spy(lightAgain, &VantreEnvironment::darkChanged);
    // QML's way: assigning undefined to an attached value resets it.
    QVERIFY(QMetaObject::invokeMethod(tree.root.get(), "inheritAgain"));
    QVERIFY(!lightAgain->isSet(VantreEnvironment::Value::dark));
    // The nearest ancestor that still sets dark is now darkBranch, so the probe turns from false
    // to true, and that single change gives the single signal counted below.
    QCOMPARE(tree.dark("probeLightAgain"), true);
    QCOMPARE(spy.count(), 1);
}

// A Popup is no Item and has no visual ancestors of its own, so its environment has to come from
// the item it is declared in.
void TestVantreEnvironment::popupInheritsFromItsItem()
{
    Tree tree = makeTree();
    QVERIFY(tree.root);
    QCOMPARE(tree.dark("popup"), true);
    VantreEnvironment::of(tree.find("darkBranch"))->setDark(false);
    QCOMPARE(tree.dark("popup"), false);
}

void TestVantreEnvironment::reparentingFollowsTheNewAncestor()
{
    Tree tree = makeTree();
    QVERIFY(tree.root);
    // Set explicitly so that the expected false does not depend on the desktop's scheme.
    VantreEnvironment::of(tree.find("plainBranch"))->setDark(false);
    auto *probe = qobject_cast<QQuickItem *>(tree.find("probeDeep"));
    QCOMPARE(probe->property("dark").toBool(), true);
    probe->setParentItem(qobject_cast<QQuickItem *>(tree.find("plainBranch")));
    QCOMPARE(probe->property("dark").toBool(), false);
    // The result is false again but for another reason: lightAgain sets it, overriding the true of
    // darkBranch above.
    probe->setParentItem(qobject_cast<QQuickItem *>(tree.find("lightAgain")));
    QCOMPARE(probe->property("dark").toBool(), false);
    // lightAgain sets only dark, so previewOpaque comes to the probe from darkBranch, one level
    // further up.
    VantreEnvironment::of(tree.find("darkBranch"))->setPreviewOpaque(false);
    QCOMPARE(probe->property("opaque").toBool(), false);
}

void TestVantreEnvironment::laterAncestorEnvironmentIsAdopted()
{
    // The probe resolved to the desktop before any ancestor had an environment; one made later takes over.
    Tree tree = makeTree();
    QVERIFY(tree.root);
    const bool desktopDark = VantreDesktopSettings::instance()->dark();
    QCOMPARE(tree.dark("probePlain"), desktopDark);
    // The opposite of the desktop's value, so that the change shows on a dark and on a light
    // machine alike.
    VantreEnvironment::of(tree.root.get())->setDark(!desktopDark);
    QCOMPARE(tree.dark("probePlain"), !desktopDark);
    QCOMPARE(tree.dark("probeRoot"), !desktopDark);
    QCOMPARE(tree.dark("probeDeep"), true); // its own branch still decides
}

// The root of the probe tree sets nothing, so its plain branch shows what the window decides,
// while darkBranch shows that a nearer setting wins.
void TestVantreEnvironment::twoWindowsRenderInTheirOwnScheme()
{
    Tree lightTree = makeTree();
    Tree darkTree = makeTree();
    QVERIFY(lightTree.root && darkTree.root);
    QQuickWindow lightWindow, darkWindow;
    // This window gets its environment before its content and the other one after, which covers
    // both orders.
    VantreEnvironment::of(&lightWindow)->setDark(false);
    // Only the visual parent changes; the Tree still owns the item.
    lightTree.root->setParentItem(lightWindow.contentItem());
    darkTree.root->setParentItem(darkWindow.contentItem());
    // Set after the content arrived: the window's environment is adopted by the tree below it.
    VantreEnvironment::of(&darkWindow)->setDark(true);
    VantreEnvironment::of(&darkWindow)->setPreviewOpaque(true);
    QCOMPARE(lightTree.dark("probePlain"), false);
    QCOMPARE(darkTree.dark("probePlain"), true);
    QCOMPARE(darkTree.find("probePlain")->property("opaque").toBool(), true);
    QCOMPARE(lightTree.dark("probeDeep"), true); // a branch set inside a window still wins
    // Moving a tree to the other window moves it to that window's scheme.
    lightTree.root->setParentItem(darkWindow.contentItem());
    QCOMPARE(lightTree.dark("probePlain"), true);
    // Detaches the trees before the windows go: these were declared later and are therefore
    // destroyed first.
    lightTree.root->setParentItem(nullptr);
    darkTree.root->setParentItem(nullptr);
}

void TestVantreEnvironment::desktopDefaults()
{
    // No session bus in the test: the defaults come from the palette and the platform, at once.
    VantreDesktopSettings *desktop = VantreDesktopSettings::instance();
    QVERIFY(desktop->reduceTransparency()); // the offscreen platform has no compositor
    QVERIFY(!desktop->increasedContrast());
    QVERIFY(!desktop->reduceMotion());

    // Built before the palette changes, so the checks below show live updates and not values
    // picked up at creation.
    Tree tree = makeTree();
    QVERIFY(tree.root);
    const QPalette original = QGuiApplication::palette();
    QPalette darkPalette = original;
    // Its lightness is (32 + 30) / 2 = 31, clearly dark, while the 240 grey used further down is
    // clearly light.
    darkPalette.setColor(QPalette::Window, QColor(30, 30, 32));
    QGuiApplication::setPalette(darkPalette);
    QCOMPARE(desktop->dark(), true);
    QCOMPARE(tree.dark("probePlain"), true);
    QPalette lightPalette = original;
    lightPalette.setColor(QPalette::Window, QColor(240, 240, 240));
    QGuiApplication::setPalette(lightPalette);
    QCOMPARE(tree.dark("probePlain"), false);
    // A value set within the tree outranks the desktop, so a light palette leaves this branch
    // dark.
    QCOMPARE(tree.dark("probeDeep"), true);
    // The palette belongs to the whole application, so it is put back for whatever runs
    // afterwards.
    QGuiApplication::setPalette(original);
}

QTEST_MAIN(TestVantreEnvironment)
#include "tst_environment.moc"
