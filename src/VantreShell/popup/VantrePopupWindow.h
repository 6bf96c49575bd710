#pragma once

#include "VantreFocusKeeper.h"

#include <QElapsedTimer>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QQuickItem>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <memory>

class QQuickItem;
class QQuickWidget;
class QScreen;
class VantrePopupWindowPlasma;

// The frameless window that shows a QML item below a tray icon, at one steady size: the item is given the content
// size and lays itself out (and scrolls) inside it, so nothing the item does resizes or moves the window. Only a
// screen shorter than the content makes it shorter.
//
// With a compositor the window has an alpha channel and a transparent margin around the item
// (VantrePopoverFrame::shadowMargins), where the item's surface draws its rounded frame and shadow; a press in
// that margin counts as a press outside the popup, and on X11 it goes on to the window beneath. Without one the window
// is exactly the item, and the item is told so (reduced transparency on its environment), so it draws an opaque, square
// frame.
//
// On X11 it is a Qt::Popup widget: QApplication grabs pointer and keyboard for it, closes it on a press outside
// and swallows that press, so the click on the tray icon that closes it never reaches the panel. A grab fails
// while another client still holds a button (the panel during its own click), and Qt reports a refused grab as
// taken, so the X server is asked first and the grab is taken again once the other client lets go. Elsewhere
// (Wayland) a parentless popup has nothing to hang from, so it is a frameless tool window placed by the
// compositor that closes when it loses activation. Both close on Escape when the content leaves the key
// unhandled.
//
// On X11 the popup also outlives the desktop moving the focus behind it: a shell that closes its own menu after
// the menu's entry opened the popup hands the focus to a window of its own, and QApplication would close every
// popup as the application turns inactive. While the popup is shown, focus that goes to anything but another
// application's window is not reported to Qt, and the popup takes it back.
class VantrePopupWindow : public QWidget {
    Q_OBJECT

public:
    enum class Mode { Popup, ToolWindow };
    enum class CloseReason { None, Programmatic, OutsideClick, Escape, Deactivated };

    // Popup on X11, ToolWindow on every other platform.
    static Mode defaultMode();

    // Takes ownership of content, which is shown at contentSize.
    VantrePopupWindow(
        QQuickItem *content, const QSize &contentSize, Mode mode = defaultMode(), QWidget *parent = nullptr);
    ~VantrePopupWindow() override;

    Mode mode() const { return m_mode; }
    // Whether the window has an alpha channel (a compositor ran when it was last shown).
    bool isTranslucent() const { return m_translucent; }
    QQuickItem *content() const { return m_content; }
    QQuickWidget *quickWidget() const { return m_quick; }
    // The content's size as constructed, before any screen cap.
    QSize contentSize() const { return m_contentSize; }
    // The transparent room around the content: the frame's shadow margins over a compositor, none without one.
    QMargins frameMargins() const { return m_margins; }
    // Where the content lies inside the window (its visible frame).
    QRect contentRect() const;

    // The part of the screen that panels leave free: Qt's answer, or on Wayland (where Qt knows of no panel) the
    // desktop's, where one tells it.
    static QRect availableGeometry(QScreen *screen);

    // Places the window at the anchor (logical global coordinates), shows it and gives it the keyboard.
    // Calling it while shown moves and raises the window.
    void showAt(const QPoint &anchor);
    void closePopup(CloseReason reason = CloseReason::Programmatic);

    CloseReason lastCloseReason() const { return m_lastCloseReason; }
    // True when the last close came from the user leaving the popup (outside click, lost activation) less than
    // msecs ago: an icon activation arriving now is the click that closed it and must not reopen it.
    bool closedByUserWithin(qint64 msecs) const;

Q_SIGNALS:
    void closed(CloseReason reason);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void applyTranslucency(bool translucent);
    void layoutContent(const QSize &size);
    void placeAt(const QPoint &anchor);
    void retryGrab();
    void reclaimFocus();
    // Only the visible frame takes the pointer; the shadow's margin lets presses through to the window beneath.
    void updateInputRegion();
    // Where the compositor lets a window say where it goes (KWin), the shown window goes to where placeAt() put it.
    void placeOnWayland();

    Mode m_mode;
    QSize m_contentSize;
    QMargins m_margins;
    QPointer<QQuickItem> m_content;
    QQuickWidget *m_quick = nullptr;
    QPoint m_anchor;
    // Where placeAt() put the window; on Wayland only a compositor's own interface can move it there.
    QPoint m_placedAt;
    bool m_placedBelow = true;
    bool m_placed = false;
    bool m_wasActive = false;
    bool m_translucent = false;
    bool m_quickResizePending = false;
    CloseReason m_pendingReason = CloseReason::None;
    CloseReason m_lastCloseReason = CloseReason::None;
    QElapsedTimer m_sinceClose;
    QTimer m_grabRetry;
    int m_grabAttempts = 0;
    int m_focusReclaims = 0;
    std::unique_ptr<VantreFocusKeeper> m_focusKeeper;
    std::unique_ptr<VantrePopupWindowPlasma> m_plasma;
    bool m_keepingFocus = false;
};
