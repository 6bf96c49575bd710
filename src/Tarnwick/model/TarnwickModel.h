#pragma once

#include "PortRecords.h"
#include "TarnwickPortEntry.h"
#include "TarnwickPortListModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>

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
// so views re-read what they show. All of it lives on the main thread; the only work off it
// is the scan of a refresh.
//
// QML sees: devCount, filterTab, query, showSettings, toastMessage (the text, "" when none),
// hasToast, toastIsError, launchAtLogin and portList (the filtered rows), and calls refresh(),
// stop(entry, force), toggleProtect(entry), copyURL(port) and openInBrowser(port), where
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

public:
    static constexpr std::chrono::milliseconds kPollInterval { 3000 };
    static constexpr std::chrono::milliseconds kToastLifetime { 2600 };
    // Refreshes that may scan at once; one that overlaps a running scan gets a thread of its own.
    // With all of them busy a further refresh is dropped, never queued.
    static constexpr int kMaxParallelScans = 8;

    // Runs `call` once, `delay` from now, on the main thread.
    using Deferral = std::function<void(std::chrono::milliseconds delay, std::function<void()> call)>;

    // With no preview the first snapshot is taken right here, synchronously; with no scanner
    // the model makes its own on the default state location.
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

    // The status-bar title: ":" and the number of development servers.
    static QString titleFor(const PortSnapshot &snapshot);
    QString title() const { return titleFor(m_snapshot); }
    // Called with the title after every refresh and every successful stop.
    void setOnUpdateTitle(std::function<void(const QString &)> callback) { m_onUpdateTitle = std::move(callback); }

    // One refresh now, then one every poll interval; calling it again replaces the timer.
    void startPolling();
    // Scans on a worker thread and assigns the result on the main thread. Refreshes are
    // neither queued behind each other nor merged: each one assigns its own result, except that
    // one started while kMaxParallelScans scans are still running does nothing.
    Q_INVOKABLE void refresh();

    // The port actions. Each reports its outcome as a toast.
    Q_INVOKABLE void stop(const TarnwickPortEntry &entry, bool force);
    Q_INVOKABLE void toggleProtect(const TarnwickPortEntry &entry);
    Q_INVOKABLE void copyURL(qint64 port);
    Q_INVOKABLE void openInBrowser(qint64 port);

    // Time seams for tests. The defaults are kPollInterval and a single-shot QTimer that has
    // the model as its context.
    void setPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }
    std::chrono::milliseconds pollInterval() const { return m_pollInterval; }
    void setDeferral(Deferral deferral) { m_deferral = std::move(deferral); }

Q_SIGNALS:
    void snapshotChanged();
    void filterTabChanged();
    void queryChanged();
    void showSettingsChanged();
    void toastMessageChanged();
    void toastIsErrorChanged();
    void launchAtLoginChanged();

private:
    void assignSnapshot(const PortSnapshot &snapshot);
    void reportTitle();
    void showToast(const QString &message, bool isError);
    void syncRows();

    std::shared_ptr<PortScanner> m_scanner;
    PortSnapshot m_snapshot;
    int m_filterTab = 0;
    QString m_query;
    bool m_showSettings = false;
    QString m_toastMessage;
    bool m_hasToast = false;
    bool m_toastIsError = false;
    bool m_launchAtLogin = false;

    TarnwickPortListModel *m_portList;
    std::function<void(const QString &)> m_onUpdateTitle;
    QPointer<QTimer> m_pollTimer;
    std::chrono::milliseconds m_pollInterval = kPollInterval;
    Deferral m_deferral;
    // Refresh scans run here, several at once when refreshes overlap. Declared last so that
    // its destructor, which waits for running scans, runs first.
    QThreadPool m_refreshPool;
};
