#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <chrono>
#include <memory>

class QQuickItem;
class TarnwickModel;
class VantrePopoverHost;

// The application delegate: owns the model from construction and, once launching has finished, the tray host
// around the popover view.
class TarnwickDelegate : public QObject {
    Q_OBJECT

public:
    static inline const QString symbolName = QStringLiteral("network");
    static inline const QString accessibilityLabel = QStringLiteral("Tarnwick");
    // How long the start waits for the first scan before the icon appears without its count (":0"); the scan
    // that follows fills it in.
    static constexpr std::chrono::milliseconds firstScanLimit { 3000 };

    // Creates the model; nothing is scanned yet.
    explicit TarnwickDelegate(QObject *parent = nullptr);
    ~TarnwickDelegate() override;

    // Starts the first scan on a worker thread and finishes launching when it lands or when firstScanLimit has
    // passed, whichever comes first. Returns at once.
    void launch();

    // Builds the popover view and the host with the current title, wires the title reports, starts polling.
    void applicationDidFinishLaunching();

    // Opens the popover, as the menu's first entry does (a second start asks for this). Asked before launching
    // has finished (a second start during a slow first scan), it opens once it has.
    void showPopover();

    TarnwickModel *model() const { return m_model.get(); }
    // Null until launching has finished.
    VantrePopoverHost *host() const { return m_host.get(); }

private:
    // Destroyed in reverse order: the host (and the view inside it) before the engine that made the view, the
    // engine before the model the view reads.
    std::unique_ptr<TarnwickModel> m_model;
    QQmlEngine m_engine;
    std::unique_ptr<VantrePopoverHost> m_host;
    bool m_showWhenLaunched = false;
};
