/*
 * Finds the X11 window that most likely shows the tray and returns the commonest colour in three
 * of its pixel rows. Dock windows from the window manager's client list are the first candidates,
 * and the owner of the tray selection is asked only when none qualifies. One candidate is chosen,
 * clipped to the screen and read from the root window, so the result is what is visible there,
 * including anything drawn over the panel. Requests wait for their replies, so a call costs
 * several round trips to the X server.
 */
#include "VantrePanelColor.h"

#include "VantreXcb.h"

#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QRect>

#ifdef VANTRE_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

#ifdef VANTRE_HAVE_XCB
namespace {
// Reads a property that holds window ids. The length limit counts 32-bit units, so at most 1024
// windows come back; a missing property or one of another format gives an empty list.
QList<xcb_window_t> windowList(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property)
{
    QList<xcb_window_t> result;
    auto *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1024), nullptr);
    if (reply && reply->format == 32) {
        const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_window_t));
        result.reserve(count);
        for (int i = 0; i < count; ++i)
            result.append(ids[i]);
    }
    std::free(reply);
    return result;
}

// The window's rectangle in root coordinates, or an empty one when it is not viewable.
QRect rootGeometry(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window)
{
    auto *attributes
        = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    // Viewable means that the window and all its ancestors are mapped; a hidden panel has no
    // pixels to read.
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable)
        return {};
    auto *geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    // A window's own x and y are relative to its parent, which may be a window manager's frame, so
    // its corner is translated to the root instead.
    auto *origin = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
    QRect result;
    if (geometry && origin)
        result = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    std::free(geometry);
    std::free(origin);
    return result;
}

// Counts the pixels of three rows by exact colour and returns the most frequent one, or nullopt
// when no row could be read. The area must be non-empty and lie within the root window.
std::optional<QColor> commonColour(xcb_connection_t *connection, xcb_window_t root, const QRect &area)
{
    // One row through the middle, and the rows a quarter above and below, catch the panel's background between
    // its items.
    QHash<quint32, int> counts;
    // An area with top 0 and height 40 is read at rows 10, 19 and 29.
    for (int row : { area.top() + area.height() / 4, area.center().y(), area.bottom() - area.height() / 4 }) {
        auto *image = xcb_get_image_reply(connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(area.left()), int16_t(row),
                uint16_t(area.width()), 1, ~0u),
            nullptr);
        // A row that the server refuses is skipped; the others can still decide.
        if (!image)
            continue;
        // 24-bit visuals store 32 bits per pixel, blue first.
        if (image->depth >= 24 && xcb_get_image_data_length(image) >= area.width() * 4) {
            const uint8_t *data = xcb_get_image_data(image);
            for (int x = 0; x < area.width(); ++x) {
                // The bytes 29 26 23 give 0x232629. The fourth byte is left out, so it cannot
                // split one colour into several counts.
                const quint32 rgb = quint32(data[x * 4 + 2]) << 16 | quint32(data[x * 4 + 1]) << 8 | data[x * 4];
                ++counts[rgb];
            }
        }
        std::free(image);
    }
    if (counts.isEmpty())
        return std::nullopt;
    quint32 best = 0;
    int bestCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    // fromRgb() ignores the alpha bits, which are zero in the key, and gives an opaque colour.
    return QColor::fromRgb(QRgb(best));
}
} // namespace
#endif

std::optional<QColor> VantrePanelColor::sample(const QPoint &near)
{
#ifdef VANTRE_HAVE_XCB
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // The connection belongs to Qt and is only borrowed. It is null on other platforms such as
    // Wayland.
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return std::nullopt;
    const xcb_window_t root = screen->root;

    QList<QRect> panels;
    const xcb_atom_t clientList = VantreXcb::atom(connection, "_NET_CLIENT_LIST");
    // The atom is looked up without being created, so none means that nobody on this server has
    // used the name.
    if (clientList != XCB_ATOM_NONE) {
        const QList<xcb_window_t> clients = windowList(connection, root, clientList);
        for (xcb_window_t window : clients) {
            if (!VantreXcb::isDock(connection, window))
                continue;
            const QRect area = rootGeometry(connection, root, window);
            // A strip along an edge, not a dock-type desktop widget.
            if (!area.isEmpty() && std::min(area.width(), area.height()) <= 96)
                panels.append(area);
        }
    }
    // A bare XEmbed tray without a window manager: the window that owns the tray selection.
    if (panels.isEmpty()) {
        // The S0 suffix names screen 0, the same screen whose root was taken above.
        const xcb_atom_t selection = VantreXcb::atom(connection, "_NET_SYSTEM_TRAY_S0");
        auto *owner = selection == XCB_ATOM_NONE
            ? nullptr
            : xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
        if (owner && owner->owner != XCB_NONE) {
            const QRect area = rootGeometry(connection, root, owner->owner);
            // The owner may be a tiny helper window that is not itself a panel, so very small ones
            // do not count.
            if (area.width() > 2 && area.height() > 2)
                panels.append(area);
        }
        std::free(owner);
    }
    if (panels.isEmpty())
        return std::nullopt;

    // A panel that contains the point wins at once, whatever its size; otherwise the largest area
    // wins. Without a point, 1920 by 40 beats 48 by 1080, and of two equal panels the first in the
    // list is kept.
    QRect chosen = panels.constFirst();
    for (const QRect &panel : std::as_const(panels)) {
        if (!near.isNull() && panel.contains(near)) {
            chosen = panel;
            break;
        }
        if (panel.width() * panel.height() > chosen.width() * chosen.height())
            chosen = panel;
    }
    // The server rejects an image request that reaches outside the root window, so a panel partly
    // off screen is cut to its visible part.
    chosen &= QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    if (chosen.isEmpty())
        return std::nullopt;
    return commonColour(connection, root, chosen);
#else
    Q_UNUSED(near);
    return std::nullopt;
#endif
}
