#include "TarnwickDelegate.h"

#include "TarnwickModel.h"
#include "TarnwickPopoverViewFactory.h"
#include "TarnwickPopoverViews.h"
#include "VantrePopoverHost.h"
#include "VantreQml.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>

#include <utility>

TarnwickDelegate::TarnwickDelegate(QObject *parent)
    : QObject(parent)
    , m_model(std::make_unique<TarnwickModel>())
{
    VantreQml::addImportPaths(m_engine);
    // The footer's Quit button calls Qt.quit(); the engine only reports it.
    connect(&m_engine, &QQmlEngine::quit, QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

TarnwickDelegate::~TarnwickDelegate() = default;

void TarnwickDelegate::launch()
{
    // Whichever comes first finishes launching; the second finds the host built and does nothing.
    auto *firstScan = new QObject(this);
    connect(m_model.get(), &TarnwickModel::snapshotChanged, firstScan, [this, firstScan] {
        firstScan->deleteLater();
        applicationDidFinishLaunching();
    });
    QTimer::singleShot(firstScanLimit, firstScan, [this, firstScan] {
        firstScan->deleteLater();
        applicationDidFinishLaunching();
    });
    m_model->refresh();
}

void TarnwickDelegate::applicationDidFinishLaunching()
{
    if (m_host)
        return;
    // The constructor's title is shown as given, so it carries the space that setTitle adds to later ones.
    const QString title = u' ' + m_model->title();
    QQuickItem *view = TarnwickPopoverViewFactory(m_engine).create(m_model.get());

    QPointer<TarnwickDelegate> weak(this);
    auto onOpen = [weak] {
        if (weak)
            weak->m_model->refresh();
    };
    m_host = std::make_unique<VantrePopoverHost>(
        title, symbolName, accessibilityLabel, TarnwickPopoverViews::popoverSize, view, onOpen);

    // GNOME opens the item's menu on a click and the Ayatana panels never activate the item, so the menu's
    // first entry opens the popover.
    m_host->setMenuItems({
        { QStringLiteral("Show Ports"),
            [weak] {
                if (weak)
                    weak->showPopover();
            } },
        {},
        { QStringLiteral("Quit Tarnwick"), [] { QCoreApplication::quit(); } },
    });
    // While the popover is up every poll scans, so what it lists is never older than a poll.
    connect(
        m_host.get(), &VantrePopoverHost::popoverDidShow, m_model.get(), [this] { m_model->setPopoverShown(true); });
    connect(
        m_host.get(), &VantrePopoverHost::popoverDidClose, m_model.get(), [this] { m_model->setPopoverShown(false); });
    if (view) {
        // Typing filters the list as soon as the popover is up.
        connect(m_host.get(), &VantrePopoverHost::popoverDidShow, view,
            [view] { QMetaObject::invokeMethod(view, "focusSearch"); });
        connect(m_host.get(), &VantrePopoverHost::popoverDidClose, view,
            [view] { QMetaObject::invokeMethod(view, "popoverDidClose"); });
    }

    m_model->setOnUpdateTitle([weak](const QString &text) {
        if (weak && weak->m_host)
            weak->m_host->setTitle(text);
    });
    m_model->startPolling();
    if (std::exchange(m_showWhenLaunched, false))
        m_host->show();
}

void TarnwickDelegate::showPopover()
{
    if (m_host)
        m_host->show();
    else
        m_showWhenLaunched = true;
}
