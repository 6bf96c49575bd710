// The port actions of TarnwickModel. Each reports its outcome as one toast; a stop runs its tools
// on a worker thread and reports when they are done.
#include "TarnwickModel.h"

#include "PortScanner.h"
#include "TarnwickCommandText.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>

namespace {

bool isLoopback(const QString &address)
{
    return address.startsWith(QLatin1StringView("127.")) || address == u"::1" || address == u"localhost";
}

bool isWildcard(const QString &address)
{
    return address == u"*" || address == u"0.0.0.0" || address == u"::" || address == u"[::]";
}

QString stoppedText(const PortEntry &target)
{
    return QStringLiteral("Stopped :%1 (%2)").arg(QString::number(target.port), target.process);
}

// Whether anything still listens on the port the stop was for: a free port is what "Stopped" means, also
// for a pre-fork server whose workers a signal to the master ends, and for a container's forwarders.
bool listsOnPort(const PortSnapshot &snapshot, const PortEntry &target)
{
    return snapshot.listsPort(target.port);
}

} // namespace

template <typename Result>
void TarnwickModel::runAction(std::function<Result()> work, std::function<void(TarnwickModel &, const Result &)> done)
{
    // As with a refresh, the result goes to the main thread through the application object and
    // reaches the model only if it still exists there.
    m_actionPool.start([work = std::move(work), done = std::move(done), weak = QPointer<TarnwickModel>(this)] {
        Result result = work();
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [weak, done, result = std::move(result)] {
                if (weak)
                    done(*weak, result);
            },
            Qt::QueuedConnection);
    });
}

QStringList TarnwickModel::stoppingIds() const
{
    QStringList ids(m_stopRequests.cbegin(), m_stopRequests.cend());
    for (auto it = m_stopWatches.cbegin(); it != m_stopWatches.cend(); ++it) {
        if (!m_stopRequests.contains(it.key()))
            ids << it.key();
    }
    ids.sort();
    return ids;
}

bool TarnwickModel::isStopping(const PortEntry &entry) const
{
    const QString id = entry.id();
    return m_stopRequests.contains(id) || m_stopWatches.contains(id);
}

void TarnwickModel::stop(const TarnwickPortEntry &entry, bool force)
{
    // Port and process of the toast are the ones the caller saw, not the rescan's.
    const PortEntry target = entry.entry();
    const QString id = target.id();
    if (m_stopRequests.contains(id))
        return;
    // A watched polite stop gives way to a new request (Force Kill); the watch's pending step
    // finds its token gone and does nothing.
    m_stopWatches.remove(id);
    m_stopRequests.insert(id);
    Q_EMIT stoppingChanged();

    runAction<StopOutcome>(
        [scanner = m_scanner, numbers = m_scanNumbers, target, force] {
            // The start time read at the scan: a pid handed to another process since is refused.
            const std::optional<quint64> listedStart
                = target.startTime ? std::optional<quint64>(target.startTime) : std::nullopt;
            TarnwickResult<PortSnapshot> stopped = scanner->stop(target.pid, target.port, force, listedStart);
            if (!stopped)
                return StopOutcome { std::nullopt, stopped.error().errorDescription() };
            // One scan of our own to judge by: the stop's rescans cannot tell a listing that failed
            // from a port that is free, and "Stopped" must not rest on a failure.
            return StopOutcome { TarnwickScanRun::take(*scanner, *numbers), QString() };
        },
        [target](TarnwickModel &model, const StopOutcome &outcome) { model.stopFinished(target, outcome); });
}

void TarnwickModel::stopFinished(const PortEntry &target, const StopOutcome &outcome)
{
    const QString id = target.id();
    m_stopRequests.remove(id);
    if (!outcome.after) {
        Q_EMIT stoppingChanged();
        showToast(outcome.error, true);
        return;
    }
    // The outcome is judged by this stop's own scan even when a newer one is what the list shows.
    const TarnwickScanRun &after = *outcome.after;
    if (applyScan(after) && !after.failed())
        reportTitle();
    if (!after.failed() && !listsOnPort(*after.snapshot, target)) {
        Q_EMIT stoppingChanged();
        showToast(stoppedText(target), false);
        return;
    }
    // The signal went out but the process still listens (or the scan could not tell): it may be
    // shutting down slowly, or it ignores the request. Say so rather than report success, and keep
    // looking for a while.
    const quint64 token = ++m_nextWatchToken;
    m_stopWatches.insert(id, StopWatch { target, int(kStopWatchLimit / kStopWatchStep), token });
    Q_EMIT stoppingChanged();
    showToast(QStringLiteral("Stopping :%1 (%2)\u2026").arg(QString::number(target.port), target.process), false);
    scheduleWatchStep(id, token);
}

void TarnwickModel::scheduleWatchStep(const QString &id, quint64 token)
{
    m_deferral(kStopWatchStep, [weak = QPointer<TarnwickModel>(this), id, token] {
        if (weak)
            weak->watchStep(id, token);
    });
}

void TarnwickModel::watchStep(const QString &id, quint64 token)
{
    const auto it = m_stopWatches.constFind(id);
    if (it == m_stopWatches.cend() || it->token != token)
        return;
    runAction<TarnwickScanRun>(
        [scanner = m_scanner, numbers = m_scanNumbers] { return TarnwickScanRun::take(*scanner, *numbers); },
        [id, token](TarnwickModel &model, const TarnwickScanRun &run) { model.watchScanned(id, token, run); });
}

void TarnwickModel::watchScanned(const QString &id, quint64 token, const TarnwickScanRun &run)
{
    const auto it = m_stopWatches.find(id);
    if (it == m_stopWatches.end() || it->token != token)
        return;
    if (applyScan(run) && !run.failed())
        reportTitle();
    const PortEntry target = it->target;
    if (!run.failed() && !listsOnPort(*run.snapshot, target)) {
        endStop(id);
        showToast(stoppedText(target), false);
        return;
    }
    if (--it->stepsLeft > 0) {
        scheduleWatchStep(id, token);
        return;
    }
    endStop(id);
    // A watch whose last look failed knows nothing of the process: it says why rather than guess.
    if (run.failed()) {
        showToast(QStringLiteral("Could not list ports: ") + run.error, true);
        return;
    }
    showToast(QStringLiteral("%1 on :%2 is still running. Use Force Kill to end it.")
                  .arg(target.process, QString::number(target.port)),
        true);
}

void TarnwickModel::endStop(const QString &id)
{
    m_stopWatches.remove(id);
    Q_EMIT stoppingChanged();
}

void TarnwickModel::toggleProtect(const TarnwickPortEntry &entry)
{
    // The change waits for the state directory's lock and rescans, so it runs on a worker thread too.
    const PortEntry target = entry.entry();
    runAction<LockOutcome>(
        [scanner = m_scanner, numbers = m_scanNumbers, port = target.port] {
            LockOutcome outcome;
            if (const TarnwickResult<void> saved = scanner->flipProtected(port); !saved)
                outcome.saveError = saved.error().errorDescription();
            outcome.scan = TarnwickScanRun::take(*scanner, *numbers);
            return outcome;
        },
        [target](TarnwickModel &model, const LockOutcome &outcome) { model.lockFinished(target, outcome); });
}

void TarnwickModel::lockFinished(const PortEntry &target, const LockOutcome &outcome)
{
    applyScan(outcome.scan);
    // The change holds for this run either way; one that did not reach the file would be gone at the next start,
    // so the user hears of it.
    if (!outcome.saveError.isEmpty()) {
        showToast(QStringLiteral("Could not save locked ports: ") + outcome.saveError, true);
        return;
    }
    // The caller's view of the lock decides the wording, not the state file.
    showToast(
        (target.isProtected ? QStringLiteral("Unlocked :") : QStringLiteral("Locked :")) + QString::number(target.port),
        false);
}

QString TarnwickModel::urlFor(qint64 port, const QStringList &addresses)
{
    // localhost reaches whatever listens on a loopback or on every address; a server bound to one LAN address
    // alone refuses it, and is reached there.
    const bool local = addresses.isEmpty() || std::any_of(addresses.cbegin(), addresses.cend(), [](const QString &a) {
        return isLoopback(a) || isWildcard(a);
    });
    QString host = local ? QStringLiteral("localhost") : addresses.first();
    if (host.contains(u':') && !host.startsWith(u'['))
        host = u'[' + host + u']';
    return QStringLiteral("http://") + host + u':' + QString::number(port);
}

void TarnwickModel::copyURL(qint64 port, const QStringList &addresses)
{
    const QString url = urlFor(port, addresses);
    copyText(url);
    showToast(QStringLiteral("Copied ") + url.mid(int(sizeof "http://" - 1)), false);
}

void TarnwickModel::copyCommand(const TarnwickPortEntry &entry)
{
    if (!entry.hasProcess() || entry.command().isEmpty())
        return;
    // The argument vector itself, not the listing's line where arguments are joined by spaces: pasted into a
    // shell, an argument with a space or a quote stays one argument. Gone meanwhile (or its pid taken by another
    // program), the process leaves the listing's line.
    const std::optional<QList<QByteArray>> arguments = TarnwickCommandText::argumentsOf(entry.pid());
    const bool same = arguments && TarnwickCommandText::mayBeListedAs(*arguments, entry.command());
    copyText(same ? TarnwickCommandText::shellQuoted(*arguments) : entry.command());
    showToast(QStringLiteral("Copied the command of :") + QString::number(entry.port()), false);
}

void TarnwickModel::copyPid(const TarnwickPortEntry &entry)
{
    if (!entry.hasProcess())
        return;
    copyText(QString::number(entry.pid()));
    showToast(QStringLiteral("Copied PID ") + QString::number(entry.pid()), false);
}

void TarnwickModel::openFolder(const TarnwickPortEntry &entry)
{
    // A local path as a file URL: the desktop's handler opens it in the file manager, and no part of the
    // path can be read as anything but a path.
    if (entry.cwd().isEmpty())
        return;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(entry.cwd())))
        showToast(QStringLiteral("Could not open %1: no application handles it").arg(entry.cwd()), true);
}

void TarnwickModel::copyText(const QString &text)
{
    // setText replaces whatever the clipboard held with this one plain text.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

void TarnwickModel::openInBrowser(qint64 port, const QStringList &addresses)
{
    const QString text = urlFor(port, addresses);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return;
    // False when the desktop has no program for web pages (no portal, no xdg-open, no $BROWSER): said, not
    // swallowed.
    if (!QDesktopServices::openUrl(url))
        showToast(QStringLiteral("Could not open %1: no application handles it").arg(text), true);
}
