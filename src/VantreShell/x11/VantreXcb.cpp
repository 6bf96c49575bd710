/*
 * Wraps the few xcb requests that the X11 code shares: Qt's connection, atom lookup and the test
 * for dock windows. Each request blocks until its reply arrives, and each reply is freed here.
 */
#include "VantreXcb.h"

#ifdef VANTRE_HAVE_XCB
#include <QGuiApplication>

#include <cstdlib>
#include <cstring>

namespace {
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name, bool onlyIfExists)
{
    auto *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, onlyIfExists ? 1 : 0, uint16_t(std::strlen(name)), name), nullptr);
    // A failed request and an unknown name look the same to callers: both give XCB_ATOM_NONE.
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}
} // namespace

xcb_connection_t *VantreXcb::qtConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t VantreXcb::atom(xcb_connection_t *connection, const char *name)
{
    // Looks up without creating, which suits reading: if no client has made the name, no property
    // can carry it.
    return internAtom(connection, name, true);
}

xcb_atom_t VantreXcb::internedAtom(xcb_connection_t *connection, const char *name)
{
    // Creates the atom when needed, for callers that must have a usable one.
    return internAtom(connection, name, false);
}

bool VantreXcb::isDock(xcb_connection_t *connection, xcb_window_t window)
{
    const xcb_atom_t type = atom(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = atom(connection, "_NET_WM_WINDOW_TYPE_DOCK");
    if (type == XCB_ATOM_NONE || dock == XCB_ATOM_NONE)
        return false;
    // A window may list several types in order of preference; up to 16 are read, and a dock entry
    // at any position counts.
    auto *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, type, XCB_ATOM_ATOM, 0, 16), nullptr);
    bool result = false;
    if (reply && reply->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
        for (int i = 0; i < count; ++i)
            result = result || atoms[i] == dock;
    }
    std::free(reply);
    return result;
}
#endif
