#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QQuickItem>
#include <QSize>
#include <QTimer>
#include <QWidget>

class QQuickItem;
class QQuickWidget;

// The frameless window that shows a QML item below a tray icon. The item's width is fixed; the window is as tall
// as the item (its implicit height when it sets no height of its own), capped to the screen.
//
// On X11 it is a Qt::Popup widget: QApplication grabs pointer and keyboard for it, closes it on a press outside
// and swallows that press, so the click on the tray icon that closes it never reaches the panel. A grab fails
// while another client still holds a button (the panel during its own click), and Qt reports a refused grab as
// taken, so the X server is asked first and the grab is taken again once the other client lets go. Elsewhere
// (Wayland) a parentless popup has nothing to hang from, so it is a frameless tool window placed by the
// compositor that closes when it loses activation. Both close on Escape when the content leaves the key
// unhandled.
class VantrePopupWindow : public QWidget {
    Q_OBJECT

public:
    enum class Mode { Popup, ToolWindow };
    enum class CloseReason { None, Programmatic, OutsideClick, Escape, Deactivated };

    // Popup on X11, ToolWindow on every other platform.
    static Mode defaultMode();

    // Takes ownership of content. fallbackSize's width is the fixed width; its height is used while the content
    // reports no height.
    VantrePopupWindow(
        QQuickItem *content, const QSize &fallbackSize, Mode mode = defaultMode(), QWidget *parent = nullptr);
    ~VantrePopupWindow() override;

    Mode mode() const { return m_mode; }
    // Whether the window has an alpha channel (a compositor runs).
    bool isTranslucent() const { return m_translucent; }
    QQuickItem *content() const { return m_content; }
    QQuickWidget *quickWidget() const { return m_quick; }
    // The window size that the content asks for, before any screen cap.
    QSize contentSize() const;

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
    void updateGeometryForContent();
    void placeAt(const QPoint &anchor);
    void retryGrab();

    Mode m_mode;
    QSize m_fallbackSize;
    QPointer<QQuickItem> m_content;
    QQuickWidget *m_quick = nullptr;
    QPoint m_anchor;
    bool m_placed = false;
    bool m_wasActive = false;
    bool m_translucent = false;
    bool m_quickResizePending = false;
    CloseReason m_pendingReason = CloseReason::None;
    CloseReason m_lastCloseReason = CloseReason::None;
    QElapsedTimer m_sinceClose;
    QTimer m_grabRetry;
    int m_grabAttempts = 0;
};
