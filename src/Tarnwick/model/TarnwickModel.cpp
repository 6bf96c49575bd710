#include "TarnwickModel.h"

#include "PortScanner.h"
#include "TarnwickFormat.h"
#include "TarnwickModelLog.h"
#include "TarnwickPortFilter.h"
#include "VantreLoginItem.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>

TarnwickModel::TarnwickModel(std::optional<PortSnapshot> preview, std::shared_ptr<PortScanner> scanner, QObject *parent)
    : QObject(parent)
    , m_scanner(scanner ? std::move(scanner) : std::make_shared<PortScanner>())
    // Without a preview the list stays empty until the first refresh: a scan on this thread would
    // hold up the start for as long as a tool hangs.
    , m_snapshot(preview ? *std::move(preview) : PortSnapshot {})
    , m_launchAtLogin(VantreLoginItem::isEnabled())
    , m_portList(new TarnwickPortListModel(this))
    , m_deferral([this](std::chrono::milliseconds delay, std::function<void()> call) {
        QTimer::singleShot(delay, this, std::move(call));
    })
{
    // One scan at a time (see startScan).
    m_scanPool.setMaxThreadCount(1);
    syncRows();
}

TarnwickModel::~TarnwickModel() = default;

bool TarnwickModel::waitForBackgroundWork(std::chrono::milliseconds limit)
{
    QDeadlineTimer deadline(limit);
    return m_actionPool.waitForDone(int(std::max<qint64>(deadline.remainingTime(), 0)))
        && m_scanPool.waitForDone(int(std::max<qint64>(deadline.remainingTime(), 0)));
}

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
    // The tick holds the model weakly and only posts the poll, so it never scans itself.
    connect(m_pollTimer, &QTimer::timeout, m_pollTimer, [weak = QPointer<TarnwickModel>(this)] {
        if (weak)
            QMetaObject::invokeMethod(
                weak.data(),
                [weak] {
                    if (weak)
                        weak->poll();
                },
                Qt::QueuedConnection);
    });
    m_pollTimer->start();
}

void TarnwickModel::poll()
{
    // The running scan's result comes with the baseline it was taken against, and the next poll
    // compares with that; asking now would only repeat the scan.
    if (m_scanRunning && m_watchUsable)
        return;
    // A fraction of a millisecond, against tens to hundreds of milliseconds for a full scan.
    const PortChangeWatch::Verdict verdict = m_changeWatch.check();
    m_watchUsable = verdict != PortChangeWatch::Verdict::unavailable;
    if (verdict != PortChangeWatch::Verdict::unchanged)
        refresh();
    else if (m_popoverShown)
        refreshMemory();
}

void TarnwickModel::refreshMemory()
{
    // The rows on screen show memory, which changes without anything a scan looks for changing; the
    // listed owners' statm files alone give it, at a few microseconds each.
    const QHash<qint32, double> memory = m_changeWatch.ownerMemory();
    bool changed = false;
    for (PortEntry &entry : m_snapshot.entries) {
        const auto now = entry.hasProcess() ? memory.constFind(entry.pid) : memory.cend();
        if (now != memory.cend() && *now != entry.memoryMB) {
            entry.memoryMB = *now;
            changed = true;
        }
    }
    if (!changed)
        return;
    syncRows();
    Q_EMIT snapshotChanged();
}

void TarnwickModel::refresh()
{
    if (m_scanRunning) {
        m_scanWanted = true;
        return;
    }
    startScan();
}

void TarnwickModel::startScan()
{
    m_scanRunning = true;
    m_scanWanted = false;
    Q_EMIT scanStarted();
    // The task keeps the scanner alive on its own; the model may be gone when the scan ends,
    // so the result is handed to the main thread through the application object and assigned
    // only if the model still exists there.
    //
    // One scan at a time, however long it takes: a tool that hangs (lsof on a dead network
    // mount) holds this one thread and one child, and the refreshes that come meanwhile add up to
    // the single scan that follows it.
    m_scanPool.start([scanner = m_scanner, numbers = m_scanNumbers, weak = QPointer<TarnwickModel>(this)] {
        // Taken before the scan: a socket that appears during it moves the next poll's
        // fingerprint away from this one, so it is never missed.
        // Without the kernel's socket list there is no baseline, and every poll scans.
        const TarnwickResult<quint64> fingerprint = PortChangeWatch::baseline();
        const std::optional<quint64> baseline = fingerprint ? std::optional<quint64>(*fingerprint) : std::nullopt;
        TarnwickScanRun run = TarnwickScanRun::take(*scanner, *numbers);
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [weak, run = std::move(run), baseline] {
                if (weak)
                    weak->finishScan(run, baseline);
            },
            Qt::QueuedConnection);
    });
}

void TarnwickModel::finishScan(const TarnwickScanRun &run, std::optional<quint64> baseline)
{
    m_scanRunning = false;
    // A refresh older than what a stop or a lock showed meanwhile is dropped, and the watch keeps the
    // "scan next time" that their snapshot left it with.
    if (applyScan(run)) {
        // A failed scan forgets the baseline, so every poll tries again until one works.
        m_changeWatch.rebase(baseline, run.snapshot);
        m_watchUsable = baseline.has_value();
        if (!run.failed())
            reportTitle();
    }
    if (m_scanWanted)
        startScan();
}

bool TarnwickModel::applyScan(const TarnwickScanRun &run)
{
    if (run.sequence < m_appliedScan) {
        qCDebug(lcTarnwickModel) << "scan" << run.sequence << "dropped: scan" << m_appliedScan << "is newer";
        return false;
    }
    m_appliedScan = run.sequence;
    if (!run.invalidStateKept.isEmpty())
        showToast(TarnwickFormat::invalidStateKept(run.invalidStateKept), true);
    if (run.failed()) {
        qCInfo(lcTarnwickModel).noquote() << "scan" << run.sequence << "failed:" << run.error;
        // The last good list stays behind the message, and with it the count the title shows.
        m_changeWatch.forget();
        setScanError(QStringLiteral("Could not list ports: ") + run.error);
        return true;
    }
    setScanError(QString());
    assignSnapshot(*run.snapshot);
    return true;
}

void TarnwickModel::assignSnapshot(const PortSnapshot &snapshot)
{
    // A snapshot from a stop or a lock was not taken against the watch: the next poll scans.
    m_changeWatch.forget();
    m_snapshot = snapshot;
    syncRows();
    Q_EMIT snapshotChanged();
}

void TarnwickModel::setScanError(const QString &error)
{
    if (error == m_scanError)
        return;
    m_scanError = error;
    Q_EMIT scanErrorChanged();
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
    m_toastOverdue = false;
    hideToastLater(isError ? kErrorToastLifetime : kToastLifetime);
}

void TarnwickModel::hideToastLater(std::chrono::milliseconds delay)
{
    // Hides only the toast it was scheduled for: a newer text lives its own full lifetime,
    // while a repeat of the same text goes with the first hide.
    m_deferral(delay, [weak = QPointer<TarnwickModel>(this), message = m_toastMessage] {
        if (!weak || !weak->m_hasToast || weak->m_toastMessage != message)
            return;
        if (weak->m_toastHovered) {
            weak->m_toastOverdue = true;
            return;
        }
        weak->m_hasToast = false;
        weak->m_toastMessage.clear();
        Q_EMIT weak->toastMessageChanged();
    });
}

void TarnwickModel::setToastHovered(bool hovered)
{
    m_toastHovered = hovered;
    if (!hovered && m_toastOverdue && m_hasToast) {
        m_toastOverdue = false;
        hideToastLater(kToastAfterHover);
    }
}

void TarnwickModel::syncRows()
{
    m_portList->setEntries(filteredEntries());
    const int allTab = int(TarnwickPortFilter::apply(m_snapshot.entries, 1, m_query).size());
    if (allTab != m_allTabCount) {
        m_allTabCount = allTab;
        Q_EMIT allTabCountChanged();
    }
}
