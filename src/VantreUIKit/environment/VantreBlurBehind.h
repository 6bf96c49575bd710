#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

// Asks the window manager to blur the desktop behind a translucent window. On X11 this sets
// _KDE_NET_WM_BLUR_BEHIND_REGION (empty region: the whole window), which KWin and other compositors that
// adopted it honour and everyone else ignores; it is removed again when disabled or destroyed. Other platforms
// (Wayland needs a compositor-specific protocol) are left alone. Only windows that already have a native X11
// window are touched: the item never creates one, so an offscreen or widget-hosted scene costs nothing.
class VantreBlurBehind : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)

public:
    explicit VantreBlurBehind(QObject *parent = nullptr);
    ~VantreBlurBehind() override;

    QWindow *window() const { return m_window; }
    void setWindow(QWindow *window);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // The hint itself, for hosts that own a top-level window (a widget popup around a QQuickWidget, say).
    // Returns whether it could be set or removed.
    static bool setBlurBehind(QWindow *window, bool enable);

Q_SIGNALS:
    void windowChanged();
    void enabledChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();

    QPointer<QWindow> m_window;
    bool m_enabled = true;
    bool m_applied = false;
};
