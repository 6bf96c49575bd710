#pragma once

#include <QDBusConnection>
#include <QObject>

#include <optional>

class QDBusMessage;

// What the desktop says about appearance, the defaults of every VantreEnvironment:
//
// - dark: the XDG desktop portal's org.freedesktop.appearance color-scheme (1 dark, 2 light), live through
//   SettingChanged; with no preference (0) or no portal, the application palette's window colour decides.
// - increasedContrast: the portal's org.freedesktop.appearance contrast (1 high), else GNOME's
//   org.gnome.desktop.a11y.interface high-contrast (read through the portal, or once with gsettings when the
//   portal does not carry GNOME's keys).
// - reduceMotion: the portal's org.freedesktop.appearance reduced-motion (1 reduced), else GNOME's
//   org.gnome.desktop.interface enable-animations being false (portal, or gsettings as above).
// - reduceTransparency: no compositor is running. On X11 the _NET_WM_CM_S<screen> selection has no owner
//   (checked once at start); Wayland always composites; offscreen and other platforms have none.
//
// Every portal call is asynchronous: without a session bus, or with a bus but no portal, the values simply stay
// at their defaults. SettingChanged is only accepted from the current owner of the portal's bus name.
class VantreDesktopSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(bool increasedContrast READ increasedContrast NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
    Q_PROPERTY(bool reduceTransparency READ reduceTransparency NOTIFY changed)

public:
    // The application's instance, on the session bus, made on first use (QGuiApplication must exist).
    static VantreDesktopSettings *instance();

    struct Options {
        // No bus: read nothing from D-Bus.
        std::optional<QDBusConnection> bus;
        // Absolute path of gsettings, used only when the portal does not carry GNOME's keys; empty: never.
        QString gsettings;
        // Whether a compositor runs; unset: ask the platform.
        std::optional<bool> compositor;
    };
    explicit VantreDesktopSettings(Options options, QObject *parent = nullptr);

    bool dark() const;
    bool increasedContrast() const;
    bool reduceMotion() const;
    bool reduceTransparency() const { return !m_compositor; }

    // The portal's colour-scheme answer, if one came: 0 no preference, 1 dark, 2 light.
    std::optional<uint> colorScheme() const { return m_colorScheme; }

    // Whether a compositing manager runs on this display, asked of the platform.
    static bool compositorRunning();
    // Asks the platform again (one X round trip), for a caller about to show a window whose look depends on it:
    // a compositor may start after the application (an autostart race at login) or be switched off later.
    // Emits changed() when the answer differs; does nothing when the options fixed it.
    void refreshCompositor();

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void onSettingChanged(const QDBusMessage &message);

private:
    void readAppearance();
    void readPortal(const QString &ns, const QString &key);
    void apply(const QString &ns, const QString &key, const QVariant &value);
    void readGSettings();
    void readGSetting(const QString &schema, const QString &key);
    void update(const std::function<void()> &change);

    std::optional<QDBusConnection> m_bus;
    QString m_gsettings;
    bool m_compositor = false;
    bool m_compositorFixed = false;
    bool m_paletteDark = false;
    std::optional<uint> m_colorScheme;
    std::optional<uint> m_contrast; // freedesktop: 0 none, 1 high
    std::optional<uint> m_reducedMotion; // freedesktop: 0 none, 1 reduced
    std::optional<bool> m_gnomeHighContrast;
    std::optional<bool> m_gnomeAnimations;
    bool m_portalHasGnome = false;
    int m_gnomeAnswers = 0;
};
