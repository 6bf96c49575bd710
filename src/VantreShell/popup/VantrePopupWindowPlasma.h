#pragma once

#include <QPoint>
#include <QRect>

class QWindow;
struct wl_surface;
struct org_kde_plasma_surface;
struct org_kde_kwin_blur;

// The popup on KWin's Wayland session. xdg-shell lets no window place itself, so KWin would centre the popup and
// list it as a task; KWin's own org_kde_plasma_shell gives a surface a position of its choosing and keeps it out
// of the task manager and the window switcher, and org_kde_kwin_blur blurs what lies behind a translucent one.
// The client code is generated at build time from the protocols' XML in protocols/.
//
// One instance per window. Qt makes the window's wl_surface anew each time it is shown, so place() is called
// after every show and release() after every hide.
class VantrePopupWindowPlasma {
public:
    // Whether the compositor offers org_kde_plasma_shell to this program (KWin, where the program is allowed it).
    static bool available();
    // Whether the compositor offers org_kde_kwin_blur_manager.
    static bool blurAvailable();

    VantrePopupWindowPlasma() = default;
    VantrePopupWindowPlasma(const VantrePopupWindowPlasma &) = delete;
    VantrePopupWindowPlasma &operator=(const VantrePopupWindowPlasma &) = delete;
    ~VantrePopupWindowPlasma();

    // Moves the shown window's top-left corner to topLeft (global logical coordinates) and keeps it out of the task
    // manager and the switcher. False when the window has no Wayland surface or the shell is not offered.
    bool place(QWindow *window, const QPoint &topLeft);
    // Blurs the desktop behind `region` (window coordinates) of the shown window; an empty region blurs nothing.
    // Takes effect with the window's next frame. False without a blur manager.
    bool setBlurRegion(QWindow *window, const QRect &region);
    // Lets go of what was made for the window's last surface.
    void release();

private:
    bool attach(QWindow *window);

    wl_surface *m_surface = nullptr;
    org_kde_plasma_surface *m_plasma = nullptr;
    org_kde_kwin_blur *m_blur = nullptr;
};
