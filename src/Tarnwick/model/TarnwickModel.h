#pragma once

// TarnwickModel is defined in two files, by what a function serves:
// - TarnwickModel.cpp: construction and teardown, the properties views read and set (filter, query, settings,
//   start at login), the snapshot and how it is kept fresh (polling, scans), the toast and the rows.
// - TarnwickModelActions.cpp: what a row's user asks for (stop with its watch, lock, copy, open) and the worker
//   plumbing those share (runAction, the stop and lock completions).
// A new function goes with the ones it serves; a helper that both use stays in TarnwickModel.cpp.

#include "PortChangeWatch.h"
#include "PortRecords.h"
#include "TarnwickPortEntry.h"
#include "TarnwickPortListModel.h"
#include "TarnwickScanRun.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PortScanner;
class QTimer;

// The one observable model behind the popover: the latest snapshot, the interface state the
// views bind to, polling, toasts and the port actions.
//
// Every assignment to a property emits its change signal, also when the value is the same,
// so views re-read what they show. All of it lives on the main thread; whatever runs a tool (the
// scan of a refresh, a stop, a lock) runs off it, and its result is assigned back on it.
//
// QML sees: devCount, filterTab, query, showSettings, toastMessage (the text, "" when none),
// hasToast, toastIsError, launchAtLogin, portList (the filtered rows), allTabCount (the rows the
// query finds on the All tab, for an empty Dev tab to point at), stoppingIds (the entryIds of the
// rows whose stop is still under way) and scanError ("Could not list ports: <reason>" while the
// newest scan failed, "" otherwise), and calls refresh(), stop(entry, force), toggleProtect(entry),
// copyURL(port, addresses), openInBrowser(port, addresses), copyCommand(entry), copyPid(entry),
// openFolder(entry) and setToastHovered(hovered), where
// `entry` is the row's `entry` role, a portEntry value.
class TarnwickModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the one model")
    Q_PROPERTY(int devCount READ devCount NOTIFY snapshotChanged FINAL)
    Q_PROPERTY(int filterTab READ filterTab WRITE setFilterTab NOTIFY filterTabChanged FINAL)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged FINAL)
    Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged FINAL)
    Q_PROPERTY(QString toastMessage READ toastMessage NOTIFY toastMessageChanged FINAL)
    Q_PROPERTY(bool hasToast READ hasToast NOTIFY toastMessageChanged FINAL)
    Q_PROPERTY(bool toastIsError READ toastIsError NOTIFY toastIsErrorChanged FINAL)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged FINAL)
    Q_PROPERTY(TarnwickPortListModel *portList READ portList CONSTANT FINAL)
    Q_PROPERTY(int allTabCount READ allTabCount NOTIFY allTabCountChanged FINAL)
    Q_PROPERTY(QStringList stoppingIds READ stoppingIds NOTIFY stoppingChanged FINAL)
    Q_PROPERTY(QString scanError READ scanError NOTIFY scanErrorChanged FINAL)

public:
    static constexpr std::chrono::milliseconds kPollInterval { 3000 };
    static constexpr std::chrono::milliseconds kToastLifetime { 2600 };
    // An error says what went wrong and why: it stays long enough to be read, and while the pointer is on it.
    static constexpr std::chrono::milliseconds kErrorToastLifetime { 6000 };
    // How long a toast whose time ran out under the pointer stays once the pointer leaves it.
    static constexpr std::chrono::milliseconds kToastAfterHover { 1500 };
    // A polite stop whose process still listens when the signal's own rescans end is watched this
    // long, with a rescan every step, before the model says that it keeps running.
    static constexpr std::chrono::milliseconds kStopWatchLimit { 5000 };
    static constexpr std::chrono::milliseconds kStopWatchStep { 500 };

    // Runs `call` once, `delay` from now, on the main thread.
    using Deferral = std::function<void(std::chrono::milliseconds delay, std::function<void()> call)>;

    // With no preview the snapshot starts empty until the first refresh lands; with no scanner
    // the model makes its own on the default state location. Nothing here runs a tool.
    explicit TarnwickModel(std::optional<PortSnapshot> preview = std::nullopt,
        std::shared_ptr<PortScanner> scanner = nullptr, QObject *parent = nullptr);
    ~TarnwickModel() override;

    const PortSnapshot &snapshot() const { return m_snapshot; }
    int devCount() const { return m_snapshot.devCount(); }
    int filterTab() const { return m_filterTab; }
    void setFilterTab(int tab);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    bool showSettings() const { return m_showSettings; }
    void setShowSettings(bool show);
    QString toastMessage() const { return m_toastMessage; }
    bool hasToast() const { return m_hasToast; }
    bool toastIsError() const { return m_toastIsError; }
    bool launchAtLogin() const { return m_launchAtLogin; }
    // The switch's write: asks the login item, and takes the value only when it agreed. A
    // refusal still notifies, so a switch bound to the property shows the old state again.
    // QML may assign the property or call this.
    Q_INVOKABLE void setLaunchAtLogin(bool on);

    // The entries to list, computed from snapshot, filterTab and query on every call.
    QList<PortEntry> filteredEntries() const;
    // The same entries as rows for views; kept in step with every assignment.
    TarnwickPortListModel *portList() const { return m_portList; }
    // How many entries the query keeps on the All tab, whichever tab is shown.
    int allTabCount() const { return m_allTabCount; }

    // "Could not list ports: <reason>" while the newest scan failed; "" once one works again. A failed
    // scan leaves the snapshot, and so the title and the count, as the last one that worked.
    QString scanError() const { return m_scanError; }

    // The status-bar title: ":" and the number of development servers.
    static QString titleFor(const PortSnapshot &snapshot);
    QString title() const { return titleFor(m_snapshot); }
    // Called with the title after every refresh and every successful stop.
    void setOnUpdateTitle(std::function<void(const QString &)> callback) { m_onUpdateTitle = std::move(callback); }

    // One refresh now, then a poll every poll interval; calling it again replaces the timer.
    // A poll asks the listener watch first and scans only when a scan could find something new;
    // with the popover shown it also brings the listed owners' memory up to date. Where the watch
    // cannot be read, every poll is a refresh.
    void startPolling();
    // A full scan on a worker thread, its result assigned on the main thread. One scan runs at a
    // time: a refresh while one runs asks for one more, which starts when the running one ends;
    // any number of such refreshes ask for that same one.
    Q_INVOKABLE void refresh();
    // Whether the popover is on screen; the application's host reports it.
    void setPopoverShown(bool shown) { m_popoverShown = shown; }
    bool isScanning() const { return m_scanRunning; }

    // The port actions. Each reports its outcome as a toast. Lock and stop run their tools on a
    // worker thread and report when those are done.
    //
    // A stop runs its checks, the signal and the rescans on a worker thread; until its outcome
    // is known the entry is listed in stoppingIds, and a second stop of it is ignored (a forced one
    // still goes ahead while a polite one is only being watched).
    Q_INVOKABLE void stop(const TarnwickPortEntry &entry, bool force);
    Q_INVOKABLE void toggleProtect(const TarnwickPortEntry &entry);
    // The server's address (urlFor) to the clipboard or the desktop's handler of web pages; when no program
    // handles it, a toast says so.
    Q_INVOKABLE void copyURL(qint64 port, const QStringList &addresses = {});
    Q_INVOKABLE void openInBrowser(qint64 port, const QStringList &addresses = {});
    // "http://localhost:PORT" for a server that listens on a loopback or a wildcard address (or whose addresses
    // are not known); else on the first of `addresses`, an IPv6 one in brackets ("http://[fd00::5]:8080").
    static QString urlFor(qint64 port, const QStringList &addresses);
    // The row's process details: its command line (the process's own argument vector, quoted so that a POSIX
    // shell runs the same one) and pid to the clipboard (a toast says so), its working directory in the file
    // manager. Each does nothing when the entry does not know the value.
    Q_INVOKABLE void copyCommand(const TarnwickPortEntry &entry);
    Q_INVOKABLE void copyPid(const TarnwickPortEntry &entry);
    Q_INVOKABLE void openFolder(const TarnwickPortEntry &entry);
    // Whether the pointer is on the toast: while it is, the toast does not go.
    Q_INVOKABLE void setToastHovered(bool hovered);

    // Time seams for tests. The defaults are kPollInterval and a single-shot QTimer that has
    // the model as its context.
    void setPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }
    std::chrono::milliseconds pollInterval() const { return m_pollInterval; }
    void setDeferral(Deferral deferral) { m_deferral = std::move(deferral); }

    // Entry ids (PortEntry::id()) of the stops whose outcome is not known yet.
    QStringList stoppingIds() const;
    bool isStopping(const PortEntry &entry) const;

    // Waits at most `limit` for the scans and stops still running on worker threads; true when
    // none is left. A tool that hangs keeps its worker busy until the tool's own time limit, so
    // a quitting process asks this instead of letting the pools' destructors wait.
    bool waitForBackgroundWork(std::chrono::milliseconds limit);

Q_SIGNALS:
    void snapshotChanged();
    // A full scan began on the worker thread's behalf (emitted on the main thread, before it runs).
    void scanStarted();
    void filterTabChanged();
    void queryChanged();
    void showSettingsChanged();
    void toastMessageChanged();
    void toastIsErrorChanged();
    void launchAtLoginChanged();
    void stoppingChanged();
    void allTabCountChanged();
    void scanErrorChanged();

private:
    void poll();
    void refreshMemory();
    void startScan();
    void finishScan(const TarnwickScanRun &run, std::optional<quint64> baseline);
    // Shows what `run` found, or that it failed, unless a scan that started later was applied
    // already; false then. A snapshot from anywhere but a refresh also makes the next poll scan.
    bool applyScan(const TarnwickScanRun &run);
    void assignSnapshot(const PortSnapshot &snapshot);
    void setScanError(const QString &error);
    void reportTitle();
    void showToast(const QString &message, bool isError);
    void hideToastLater(std::chrono::milliseconds delay);
    static void copyText(const QString &text);
    void syncRows();

    // One polite stop whose process was still listening when terminate returned.
    struct StopWatch {
        PortEntry target;
        int stepsLeft = 0;
        quint64 token = 0;
    };
    struct StopOutcome {
        // The scan after the signal; unset when the stop itself failed.
        std::optional<TarnwickScanRun> after;
        QString error;
    };
    void stopFinished(const PortEntry &target, const StopOutcome &outcome);
    struct LockOutcome {
        TarnwickScanRun scan;
        QString saveError; // empty when the state file took the change
    };
    void lockFinished(const PortEntry &target, const LockOutcome &outcome);
    void scheduleWatchStep(const QString &id, quint64 token);
    void watchStep(const QString &id, quint64 token);
    void watchScanned(const QString &id, quint64 token, const TarnwickScanRun &run);
    void endStop(const QString &id);
    // Runs `work` on the action pool and hands its result to `done` on the main thread, if the
    // model still exists then.
    template <typename Result>
    void runAction(std::function<Result()> work, std::function<void(TarnwickModel &, const Result &)> done);

    std::shared_ptr<PortScanner> m_scanner;
    // Numbers scans as they start, on whichever thread; shared with the tasks, which may outlive the model.
    std::shared_ptr<std::atomic<quint64>> m_scanNumbers = std::make_shared<std::atomic<quint64>>(0);
    // The number of the newest scan applied; an older result that arrives later is dropped.
    quint64 m_appliedScan = 0;
    QString m_scanError;
    PortSnapshot m_snapshot;
    int m_filterTab = 0;
    QString m_query;
    bool m_showSettings = false;
    QString m_toastMessage;
    bool m_hasToast = false;
    bool m_toastIsError = false;
    bool m_toastHovered = false;
    bool m_toastOverdue = false; // its time ran out while the pointer was on it
    int m_allTabCount = 0;
    bool m_launchAtLogin = false;

    TarnwickPortListModel *m_portList;
    std::function<void(const QString &)> m_onUpdateTitle;
    QPointer<QTimer> m_pollTimer;
    std::chrono::milliseconds m_pollInterval = kPollInterval;
    Deferral m_deferral;
    // Stops whose terminate call is still running, and polite stops being watched, by entry id.
    QSet<QString> m_stopRequests;
    QHash<QString, StopWatch> m_stopWatches;
    quint64 m_nextWatchToken = 0;
    // Stops and the watch's rescans run here, never dropped: each is one user action.
    QThreadPool m_actionPool;
    PortChangeWatch m_changeWatch;
    bool m_popoverShown = false;
    // Whether the last look at the listener watch worked; while it does, a poll during a scan waits
    // for that scan's baseline instead of asking for another.
    bool m_watchUsable = true;
    bool m_scanRunning = false;
    bool m_scanWanted = false;
    // The one scan thread. Declared last so that its destructor, which waits for a running scan,
    // runs first.
    QThreadPool m_scanPool;
};
