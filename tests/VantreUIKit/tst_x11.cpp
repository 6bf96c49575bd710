// The kit's X11 integration against a real X server of the test's own (Xvfb): whether a compositor runs
// (reduce transparency when none does) and the blur-behind hint of the translucent popover background.
#include "TestXServer.h"
#include "VantreBlurBehind.h"
#include "VantreDesktopSettings.h"
#include "kit/KitScene.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <optional>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(VantreUIKitPlugin)

namespace {

xcb_connection_t *x11()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t atom(const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(x11(), xcb_intern_atom(x11(), 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

// The blur property of a window as the window manager would read it: its type and length, if it is set.
std::optional<std::pair<xcb_atom_t, uint32_t>> blurProperty(QWindow *window)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(x11(),
        xcb_get_property(x11(), 0, xcb_window_t(window->winId()), atom("_KDE_NET_WM_BLUR_BEHIND_REGION"),
            XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
        nullptr);
    if (!reply)
        return std::nullopt;
    std::optional<std::pair<xcb_atom_t, uint32_t>> result;
    if (reply->type != XCB_ATOM_NONE)
        result = std::make_pair(reply->type, reply->value_len);
    free(reply);
    return result;
}

} // namespace

class TestVantreX11 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void compositorFollowsTheSelectionOwner();
    void blurHintOnAWindow();
    void vibrancyBackgroundAsksForBlurWhileShown();
};

void TestVantreX11::compositorFollowsTheSelectionOwner()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // A bare X server composites nothing: reduce transparency.
    QVERIFY(!VantreDesktopSettings::compositorRunning());

    // A compositing manager announces itself by owning _NET_WM_CM_S<screen>; do what one would.
    const xcb_window_t owner = xcb_generate_id(x11());
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x11())).data;
    xcb_create_window(x11(), XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(x11(), owner, atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
    xcb_flush(x11());
    QVERIFY(VantreDesktopSettings::compositorRunning());
    VantreDesktopSettings settings({ .bus = std::nullopt, .gsettings = {}, .compositor = std::nullopt });
    QVERIFY(!settings.reduceTransparency());

    xcb_destroy_window(x11(), owner); // the selection goes with its owner window
    xcb_flush(x11());
    QVERIFY(!VantreDesktopSettings::compositorRunning());
}

void TestVantreX11::blurHintOnAWindow()
{
    QWindow window;
    // No native window yet: nothing is done, and none is made.
    QVERIFY(!VantreBlurBehind::setBlurBehind(&window, true));
    QVERIFY(!window.handle());
    window.resize(100, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(VantreBlurBehind::setBlurBehind(&window, true));
    // The empty region: blur behind the whole window.
    QCOMPARE(blurProperty(&window), std::make_optional(std::make_pair(xcb_atom_t(XCB_ATOM_CARDINAL), 0u)));
    QVERIFY(VantreBlurBehind::setBlurBehind(&window, false));
    QCOMPARE(blurProperty(&window), std::nullopt);
}

void TestVantreX11::vibrancyBackgroundAsksForBlurWhileShown()
{
    KitScene scene;
    QVERIFY(scene.load("VantrePopoverSurface { anchors.fill: parent }", { .reduceTransparency = false }));
    QTRY_VERIFY(blurProperty(&scene.window()).has_value());
    // The opaque background (here: increased contrast) takes the hint away again.
    VantreEnvironment::of(&scene.window())->setIncreasedContrast(true);
    QTRY_COMPARE(blurProperty(&scene.window()), std::nullopt);
    VantreEnvironment::of(&scene.window())->setIncreasedContrast(false);
    QTRY_VERIFY(blurProperty(&scene.window()).has_value());
}

// Starts an X server of the test's own and runs the tests against it.
int main(int argc, char *argv[])
{
    TestSupport::XServer xvfb;
    if (!xvfb.start(QSize(640, 480))) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", xvfb.display());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 1;
    {
        QGuiApplication app(argc, argv);
        TestVantreX11 test;
        result = QTest::qExec(&test, argc, argv);
    }
    xvfb.stop();
    return result;
}

#include "tst_x11.moc"
