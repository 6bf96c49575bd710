/*
 * Moves a popup's Wayland surface to a chosen position and asks for blur behind it, using KDE
 * protocols bound on Qt's own connection. The interfaces are looked up once and shared by the
 * process, while the plasma and blur objects belong to one surface at a time. place() and
 * setBlurRegion() both go through attach(), which drops the objects of an earlier surface, and
 * release() ends them on hide or destruction. Without Wayland support, or on another platform, the
 * queries and requests return false.
 */
#include "VantrePopupWindowPlasma.h"

#include <QGuiApplication>
#include <QWindow>

#ifdef VANTRE_HAVE_WAYLAND
#include "blur-client-protocol.h"
#include "plasma-shell-client-protocol.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace {
// The interfaces bound on Qt's own connection, asked for once per process.
struct Globals {
    wl_event_queue *queue = nullptr;
    wl_registry *registry = nullptr;
    wl_compositor *compositor = nullptr;
    org_kde_plasma_shell *shell = nullptr;
    org_kde_kwin_blur_manager *blur = nullptr;
};

void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    // The first global of a type wins. Binding above the offered version is a protocol error, so
    // the lower of the offer and our own ceiling is used: a wl_compositor offered at 6 is bound at
    // 4, one offered at 3 at 3.
    auto *globals = static_cast<Globals *>(data);
    const auto bind = [&](const wl_interface *type, uint32_t highest) {
        return wl_registry_bind(registry, name, type, std::min(version, highest));
    };
    if (std::strcmp(interface, org_kde_plasma_shell_interface.name) == 0 && !globals->shell)
        globals->shell = static_cast<org_kde_plasma_shell *>(bind(&org_kde_plasma_shell_interface, 8));
    else if (std::strcmp(interface, org_kde_kwin_blur_manager_interface.name) == 0 && !globals->blur)
        globals->blur = static_cast<org_kde_kwin_blur_manager *>(bind(&org_kde_kwin_blur_manager_interface, 1));
    else if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !globals->compositor)
        globals->compositor = static_cast<wl_compositor *>(bind(&wl_compositor_interface, 4));
}

void onGlobalRemove(void *, wl_registry *, uint32_t) { }

const wl_registry_listener registryListener { onGlobal, onGlobalRemove };

QPlatformNativeInterface *nativeInterface()
{
    if (!qGuiApp || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return nullptr;
    return QGuiApplication::platformNativeInterface();
}

// The first call must come after the application object exists, because its answer is kept even
// when nothing was found.
const Globals &globals()
{
    static Globals result;
    static bool asked = false;
    if (asked)
        return result;
    asked = true;
    QPlatformNativeInterface *native = nativeInterface();
    auto *display = native ? static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display")) : nullptr;
    if (!display)
        return result;
    // A queue of our own: the one round trip that lists the globals dispatches nothing of Qt's.
    result.queue = wl_display_create_queue(display);
    auto *registry = wl_display_get_registry(display);
    // Objects bound from the registry inherit its queue, so this comes before the listener and the
    // round trip. The round trip returns once the announced globals have gone through onGlobal(),
    // which leaves the result filled in.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(registry), result.queue);
    wl_registry_add_listener(registry, &registryListener, &result);
    result.registry = registry;
    wl_display_roundtrip_queue(display, result.queue);
    // What we bound sends no events we listen to; its requests go out on Qt's connection like Qt's own.
    return result;
}

wl_surface *surfaceOf(QWindow *window)
{
    // A QWindow has no platform handle until its native window is created, so a window not yet
    // shown may yield no surface.
    QPlatformNativeInterface *native = nativeInterface();
    if (!native || !window || !window->handle())
        return nullptr;
    return static_cast<wl_surface *>(native->nativeResourceForWindow("surface", window));
}
} // namespace
#endif

bool VantrePopupWindowPlasma::available()
{
#ifdef VANTRE_HAVE_WAYLAND
    return globals().shell != nullptr;
#else
    return false;
#endif
}

bool VantrePopupWindowPlasma::blurAvailable()
{
#ifdef VANTRE_HAVE_WAYLAND
    return globals().blur != nullptr;
#else
    return false;
#endif
}

VantrePopupWindowPlasma::~VantrePopupWindowPlasma()
{
    release();
}

bool VantrePopupWindowPlasma::attach(QWindow *window)
{
#ifdef VANTRE_HAVE_WAYLAND
    wl_surface *surface = surfaceOf(window);
    if (!surface)
        return false;
    // The plasma and blur objects are tied to the surface they were made for. If Qt has given the
    // window a new one, they are dropped here and made again by the caller.
    if (surface != m_surface)
        release();
    m_surface = surface;
    return true;
#else
    Q_UNUSED(window);
    return false;
#endif
}

bool VantrePopupWindowPlasma::place(QWindow *window, const QPoint &topLeft)
{
#ifdef VANTRE_HAVE_WAYLAND
    const Globals &g = globals();
    if (!g.shell || !attach(window))
        return false;
    // Role and listing flags are sent once per surface; later calls only move it. Each request is
    // checked against the bound version, since sending one the compositor's version lacks would
    // end the whole connection.
    if (!m_plasma) {
        m_plasma = org_kde_plasma_shell_get_surface(g.shell, m_surface);
        const uint32_t version = org_kde_plasma_surface_get_version(m_plasma);
        // An applet's popup: above the windows, no decoration, in no list of windows; older shells keep the
        // normal role, and the flags below do the listing part.
        if (version >= ORG_KDE_PLASMA_SURFACE_ROLE_APPLETPOPUP_SINCE_VERSION)
            org_kde_plasma_surface_set_role(m_plasma, ORG_KDE_PLASMA_SURFACE_ROLE_APPLETPOPUP);
        if (version >= ORG_KDE_PLASMA_SURFACE_SET_SKIP_TASKBAR_SINCE_VERSION)
            org_kde_plasma_surface_set_skip_taskbar(m_plasma, 1);
        if (version >= ORG_KDE_PLASMA_SURFACE_SET_SKIP_SWITCHER_SINCE_VERSION)
            org_kde_plasma_surface_set_skip_switcher(m_plasma, 1);
    }
    // This is the window's corner, shadow margin included: a visible frame at (500, 40) with a
    // margin of 20 needs (480, 20).
    org_kde_plasma_surface_set_position(m_plasma, topLeft.x(), topLeft.y());
    return true;
#else
    Q_UNUSED(window);
    Q_UNUSED(topLeft);
    return false;
#endif
}

bool VantrePopupWindowPlasma::setBlurRegion(QWindow *window, const QRect &region)
{
#ifdef VANTRE_HAVE_WAYLAND
    const Globals &g = globals();
    if (!g.blur || !g.compositor || !attach(window))
        return false;
    // An empty region takes the blur away, and the next region that is not empty creates a new
    // blur object.
    if (region.isEmpty()) {
        if (m_blur) {
            org_kde_kwin_blur_release(m_blur);
            m_blur = nullptr;
        }
        org_kde_kwin_blur_manager_unset(g.blur, m_surface);
        return true;
    }
    if (!m_blur)
        m_blur = org_kde_kwin_blur_manager_create(g.blur, m_surface);
    // The region is in the surface's own coordinates, unlike the position given to place().
    // Requests are handled in order, so the region object can be destroyed as soon as the commit
    // is queued.
    wl_region *area = wl_compositor_create_region(g.compositor);
    wl_region_add(area, region.x(), region.y(), region.width(), region.height());
    org_kde_kwin_blur_set_region(m_blur, area);
    org_kde_kwin_blur_commit(m_blur);
    wl_region_destroy(area);
    return true;
#else
    Q_UNUSED(window);
    Q_UNUSED(region);
    return false;
#endif
}

void VantrePopupWindowPlasma::release()
{
#ifdef VANTRE_HAVE_WAYLAND
    // May run repeatedly, or before anything was attached, because the pointers are cleared below.
    // The surface belongs to Qt and is only forgotten, so the next place() starts afresh and sends
    // role and flags again.
    if (m_blur)
        org_kde_kwin_blur_release(m_blur);
    if (m_plasma)
        org_kde_plasma_surface_destroy(m_plasma);
#endif
    m_blur = nullptr;
    m_plasma = nullptr;
    m_surface = nullptr;
}
