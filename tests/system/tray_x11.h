#pragma once

// X11 stand-ins for the parts of a desktop that the tray tests need, written against xcb.

#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

// Connects to `display` and returns the screen it names (its number in `screenNumber`), or nullptr when the
// connection failed. `connection` is set either way, since even a failed one must be disconnected.
inline xcb_screen_t *connectToScreen(const QByteArray &display, xcb_connection_t *&connection, int &screenNumber)
{
    connection = xcb_connect(display.constData(), &screenNumber);
    if (!connection || xcb_connection_has_error(connection))
        return nullptr;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    return it.data;
}

// A minimal XEmbed system tray for tests: owns _NET_SYSTEM_TRAY_S0 on the display, announces itself with the
// MANAGER message, and records the windows that ask to be docked. It never embeds them; a dock request is
// proof enough that an application put its icon into the system tray.
class XEmbedTray {
public:
    XEmbedTray() = default;
    XEmbedTray(const XEmbedTray &) = delete;
    XEmbedTray &operator=(const XEmbedTray &) = delete;
    ~XEmbedTray() { stop(); }

    bool start(const QByteArray &display)
    {
        int screenNumber = 0;
        xcb_screen_t *screen = connectToScreen(display, m_connection, screenNumber);
        if (!screen)
            return false;
        m_root = screen->root;
        m_selection = atom(QByteArray("_NET_SYSTEM_TRAY_S") + QByteArray::number(screenNumber));
        m_opcode = atom("_NET_SYSTEM_TRAY_OPCODE");
        const xcb_atom_t manager = atom("MANAGER");

        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, -1, -1, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_set_selection_owner(m_connection, m_window, m_selection, XCB_CURRENT_TIME);

        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = m_root;
        event.type = manager;
        event.data.data32[0] = XCB_CURRENT_TIME;
        event.data.data32[1] = m_selection;
        event.data.data32[2] = m_window;
        xcb_send_event(
            m_connection, 0, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);

        auto *owner
            = xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr);
        const bool owned = owner && owner->owner == m_window;
        std::free(owner);
        return owned;
    }

    void stop()
    {
        if (!m_connection)
            return;
        xcb_disconnect(m_connection);
        m_connection = nullptr;
    }

    // Reads what has arrived; call it while waiting.
    void pump()
    {
        if (!m_connection)
            return;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
                // SYSTEM_TRAY_REQUEST_DOCK is opcode 0; the window to dock is the third word.
                if (message->type == m_opcode && message->data.data32[1] == 0)
                    m_docked.append(message->data.data32[2]);
            }
            std::free(event);
        }
    }

    QList<quint32> dockRequests()
    {
        pump();
        return m_docked;
    }

    // Whether the window still exists and is mapped.
    bool isMapped(quint32 window)
    {
        auto *attributes
            = xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
        std::free(attributes);
        return mapped;
    }

private:
    xcb_atom_t atom(const QByteArray &name)
    {
        auto *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, quint16(name.size()), name.constData()), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_atom_t m_opcode = XCB_ATOM_NONE;
    QList<quint32> m_docked;
};

// A panel-like window along the top of the screen that takes button presses, so a press on it gives this
// client the pointer (X's implicit grab) until the button comes up, as a real panel has it while it handles a
// click on a tray item.
class XPanel {
public:
    XPanel() = default;
    XPanel(const XPanel &) = delete;
    XPanel &operator=(const XPanel &) = delete;
    ~XPanel()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    // background: the panel's colour as 0xRRGGBB (Xvfb's 24-bit visual). dock: announce the window as a window
    // manager would list a panel (_NET_WM_WINDOW_TYPE_DOCK, and the only entry of _NET_CLIENT_LIST).
    bool start(const QByteArray &display, int width, int height, quint32 background = 0, bool dock = false)
    {
        int screenNumber = 0;
        xcb_screen_t *screen = connectToScreen(display, m_connection, screenNumber);
        if (!screen)
            return false;
        m_window = xcb_generate_id(m_connection);
        const uint32_t values[] = { background, 1u, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE };
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, quint16(width),
            quint16(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        if (dock) {
            const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE");
            const xcb_atom_t dockType = atom("_NET_WM_WINDOW_TYPE_DOCK");
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, type, XCB_ATOM_ATOM, 32, 1, &dockType);
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, screen->root, atom("_NET_CLIENT_LIST"),
                XCB_ATOM_WINDOW, 32, 1, &m_window);
        }
        xcb_map_window(m_connection, m_window);
        auto *geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_window), nullptr);
        const bool ok = geometry != nullptr;
        std::free(geometry);
        return ok;
    }

    // Presses seen so far.
    int presses()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS)
                ++m_presses;
            std::free(event);
        }
        return m_presses;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, quint16(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = 0;
    int m_presses = 0;
};

// Stands in for a desktop shell whose menu opened the popup: it grabs the keyboard as its menu does, and moves
// the input focus to a window of its own. That window carries WM_STATE when `managed`, as a window manager
// marks an application's window, so the focus moving there is the user going to another application.
class XFocusTaker {
public:
    XFocusTaker() = default;
    XFocusTaker(const XFocusTaker &) = delete;
    XFocusTaker &operator=(const XFocusTaker &) = delete;
    ~XFocusTaker()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    bool start(const QByteArray &display, bool managed)
    {
        int screenNumber = 0;
        xcb_screen_t *screen = connectToScreen(display, m_connection, screenNumber);
        if (!screen)
            return false;
        m_root = screen->root;
        m_window = xcb_generate_id(m_connection);
        const uint32_t values[] = { 1u };
        // Out of the way of the popup and of the clicks the tests make.
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, 1200, 700, 40, 40, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
        if (managed) {
            auto *reply = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, 8, "WM_STATE"), nullptr);
            const xcb_atom_t wmState = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
            const uint32_t state[] = { 1u /* NormalState */, 0u };
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, wmState, wmState, 32, 2, state);
        }
        xcb_map_window(m_connection, m_window);
        auto *geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_window), nullptr);
        const bool ok = geometry != nullptr;
        std::free(geometry);
        return ok;
    }

    // What the shell does as its menu closes: keyboard grabbed, focus to its own window, grab released.
    void takeFocus()
    {
        auto *grab = xcb_grab_keyboard_reply(m_connection,
            xcb_grab_keyboard(m_connection, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        std::free(grab);
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    quint32 focus()
    {
        auto *reply = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const quint32 window = reply ? reply->focus : 0;
        std::free(reply);
        return window;
    }

    quint32 window() const { return m_window; }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
};
