#include "TarnwickModel.h"

#include "PortScanner.h"
#include "TarnwickPortFilter.h"
#include "VantreLoginItem.h"

#include <QCoreApplication>
#include <QTimer>

TarnwickModel::TarnwickModel(std::optional<PortSnapshot> preview, std::shared_ptr<PortScanner> scanner, QObject *parent)
    : QObject(parent)
    , m_scanner(scanner ? std::move(scanner) : std::make_shared<PortScanner>())
    , m_snapshot(preview ? *std::move(preview) : m_scanner->snapshot())
    , m_launchAtLogin(VantreLoginItem::isEnabled())
    , m_portList(new TarnwickPortListModel(this))
    , m_deferral([this](std::chrono::milliseconds delay, std::function<void()> call) {
        QTimer::singleShot(delay, this, std::move(call));
    })
{
    m_refreshPool.setMaxThreadCount(kMaxParallelScans);
    syncRows();
}

TarnwickModel::~TarnwickModel() = default;

void TarnwickModel::setFilterTab(int tab)
{
    m_filterTab = tab;
    syncRows();
    Q_EMIT filterTabChanged();
}

void TarnwickModel::setQuery(const QString &query)
{
    m_query = query;
    syncRows();
    Q_EMIT queryChanged();
}

void TarnwickModel::setShowSettings(bool show)
{
    m_showSettings = show;
    Q_EMIT showSettingsChanged();
}

void TarnwickModel::setLaunchAtLogin(bool on)
{
    if (VantreLoginItem::setEnabled(on))
        m_launchAtLogin = on;
    Q_EMIT launchAtLoginChanged();
}

QList<PortEntry> TarnwickModel::filteredEntries() const
{
    return TarnwickPortFilter::apply(m_snapshot.entries, m_filterTab, m_query);
}

QString TarnwickModel::titleFor(const PortSnapshot &snapshot)
{
    return u':' + QString::number(snapshot.devCount());
}

void TarnwickModel::startPolling()
{
    refresh();
    delete m_pollTimer;
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(m_pollInterval);
    // The tick holds the model weakly and only posts the refresh, so it never scans itself.
    connect(m_pollTimer, &QTimer::timeout, m_pollTimer, [weak = QPointer<TarnwickModel>(this)] {
        if (weak)
            QMetaObject::invokeMethod(
                weak.data(),
                [weak] {
                    if (weak)
                        weak->refresh();
                },
                Qt::QueuedConnection);
    });
    m_pollTimer->start();
}

void TarnwickModel::refresh()
{
    // The task keeps the scanner alive on its own; the model may be gone when the scan ends,
    // so the result is handed to the main thread through the application object and assigned
    // only if the model still exists there.
    //
    // tryStart, not start: with every scan thread busy (a tool that hangs, as lsof can on a dead
    // network mount) a refresh is dropped rather than queued. A queue would grow by one scan per
    // poll for as long as the tool hangs and then run them all back to back once it recovers; the
    // next poll after that scans afresh anyway.
    m_refreshPool.tryStart([scanner = m_scanner, weak = QPointer<TarnwickModel>(this)] {
        PortSnapshot result = scanner->snapshot();
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [weak, result = std::move(result)] {
                if (!weak)
                    return;
                weak->assignSnapshot(result);
                weak->reportTitle();
            },
            Qt::QueuedConnection);
    });
}

void TarnwickModel::assignSnapshot(const PortSnapshot &snapshot)
{
    m_snapshot = snapshot;
    syncRows();
    Q_EMIT snapshotChanged();
}

void TarnwickModel::reportTitle()
{
    if (m_onUpdateTitle)
        m_onUpdateTitle(title());
}

void TarnwickModel::showToast(const QString &message, bool isError)
{
    m_toastMessage = message;
    m_hasToast = true;
    Q_EMIT toastMessageChanged();
    m_toastIsError = isError;
    Q_EMIT toastIsErrorChanged();

    // Hides only the toast it was scheduled for: a newer text lives its own full lifetime,
    // while a repeat of the same text goes with the first hide.
    m_deferral(kToastLifetime, [weak = QPointer<TarnwickModel>(this), message] {
        if (!weak || !weak->m_hasToast || weak->m_toastMessage != message)
            return;
        weak->m_hasToast = false;
        weak->m_toastMessage.clear();
        Q_EMIT weak->toastMessageChanged();
    });
}

void TarnwickModel::syncRows()
{
    m_portList->setEntries(filteredEntries());
}
