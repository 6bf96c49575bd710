/*
 * Adjusts how the compositor and the X server treat a window, and passes a swallowed click on to
 * what lies beneath. The functions return false when the connection or something else they need is
 * missing; true means that the request was sent or the work scheduled, not that it had its effect.
 * Replaying a click is the one part that outlives its call: it notes the pointer's place, then a
 * timer polls the buttons and sends the click from the event loop.
 */
#include "VantrePopupWindowX11Shape.h"

#include "VantreXcb.h"

#include <QGuiApplication>
#include <QTimer>

#ifdef VANTRE_HAVE_XCB
#include <xcb/xcb.h>
#ifdef VANTRE_HAVE_XCB_SHAPE
#include <xcb/shape.h>
#endif
#ifdef VANTRE_HAVE_XCB_XTEST
#include <xcb/xtest.h>
#endif

#include <cstdlib>
#include <memory>
#include <optional>
#endif

namespace {
#ifdef VANTRE_HAVE_XCB
using VantreXcb::qtConnection;
#endif
#ifdef VANTRE_HAVE_XCB_XTEST
// How often the release of the user's button is looked for, and for how long.
constexpr int releasePollMs = 15;
// 70 polls of 15 ms make 1050 ms.
constexpr int releasePollLimit = 70;

struct PointerState {
    QPoint position;
    bool buttonsUp = true;
};

// Costs one blocking round trip; the position is in root window coordinates, as fakeClick expects
// it.
std::optional<PointerState> pointerState(xcb_connection_t *connection)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return std::nullopt;
    auto *pointer = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr);
    if (!pointer)
        return std::nullopt;
    constexpr uint16_t anyButton
        = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
    // The mask carries modifier keys as well as buttons. Shift with button 1 is 0x0101, and
    // anyButton (0x1f00) leaves 0x0100, so a button is down; Shift alone leaves 0.
    const PointerState state { QPoint(pointer->root_x, pointer->root_y), (pointer->mask & anyButton) == 0 };
    std::free(pointer);
    return state;
}

void fakeClick(xcb_connection_t *connection, const QPoint &at)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return;
    const auto x = int16_t(at.x());
    const auto y = int16_t(at.y());
    // A faked press lands wherever the pointer is, so the pointer is first put back at the given
    // place; detail 0 makes the motion absolute.
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root, x, y, 0);
    xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection);
}
#endif
} // namespace

bool VantrePopupWindowX11Shape::suppressCompositorShadow(quintptr window)
{
#ifdef VANTRE_HAVE_XCB
    xcb_connection_t *connection = qtConnection();
    if (!connection || !window)
        return false;
    const xcb_atom_t atom = VantreXcb::internedAtom(connection, "_COMPTON_SHADOW");
    if (atom == XCB_ATOM_NONE)
        return false;
    const uint32_t off = 0;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window), atom, XCB_ATOM_CARDINAL, 32, 1, &off);
    xcb_flush(connection);
    return true;
#else
    Q_UNUSED(window);
    return false;
#endif
}

bool VantrePopupWindowX11Shape::setInputRegion(quintptr window, const QRect &visible)
{
#if defined(VANTRE_HAVE_XCB) && defined(VANTRE_HAVE_XCB_SHAPE)
    xcb_connection_t *connection = qtConnection();
    if (!connection || !window)
        return false;
    // xcb caches this reply and owns it, so it must not be freed.
    const xcb_query_extension_reply_t *shape = xcb_get_extension_data(connection, &xcb_shape_id);
    if (!shape || !shape->present)
        return false;
    const xcb_rectangle_t rectangle { int16_t(visible.x()), int16_t(visible.y()), uint16_t(visible.width()),
        uint16_t(visible.height()) };
    // SET replaces any earlier input region, so a later call needs no reset. Only the input shape
    // changes; the margin is still drawn. An empty rectangle leaves the window no pointer input at
    // all.
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
        xcb_window_t(window), 0, 0, 1, &rectangle);
    xcb_flush(connection);
    return true;
#else
    Q_UNUSED(window);
    Q_UNUSED(visible);
    return false;
#endif
}

bool VantrePopupWindowX11Shape::replayClick()
{
#if defined(VANTRE_HAVE_XCB) && defined(VANTRE_HAVE_XCB_XTEST)
    xcb_connection_t *connection = qtConnection();
    if (!connection)
        return false;
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(connection, &xcb_test_id);
    if (!xtest || !xtest->present)
        return false;
    // Taken now rather than at the release, since the pointer may move while the button is held.
    const std::optional<PointerState> pressed = pointerState(connection);
    if (!pressed)
        return false;
    // The user's own button is still down: a press now would be merged into it. So the click goes once it is up,
    // which also lets the popup's grab end first.
    auto *timer = new QTimer(qApp);
    // The lambda's captures are const, so the count is kept behind a pointer; it goes away with
    // the timer's connection.
    auto polls = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, polls, connection, at = pressed->position] {
        const std::optional<PointerState> now = pointerState(connection);
        // A failed query ends the polling too, but without a click. For a button released after 40
        // ms, the polls at about 15 and 30 ms see it down and the one at 45 ms clicks. If the 70th
        // poll still finds it down, the click is dropped.
        const bool up = !now || now->buttonsUp;
        if (up && now)
            fakeClick(connection, at);
        if (up || ++*polls >= releasePollLimit) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(releasePollMs);
    return true;
#else
    return false;
#endif
}
