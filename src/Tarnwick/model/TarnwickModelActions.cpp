// The port actions of TarnwickModel: each runs to completion on the main thread and reports
// its outcome as one toast.
#include "TarnwickModel.h"

#include "PortScanner.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace {

QString localAddress(qint64 port)
{
    return QStringLiteral("http://localhost:") + QString::number(port);
}

} // namespace

void TarnwickModel::stop(const TarnwickPortEntry &entry, bool force)
{
    // Port and process of the toast are the ones the caller saw, not the rescan's.
    const PortEntry &target = entry.entry();
    PortSnapshot after;
    try {
        after = m_scanner->terminate(target.pid, target.port, force);
    } catch (const TarnwickError &error) {
        showToast(error.errorDescription(), true);
        return;
    }
    assignSnapshot(after);
    reportTitle();
    showToast(QStringLiteral("Stopped :%1 (%2)").arg(QString::number(target.port), target.process), false);
}

void TarnwickModel::toggleProtect(const TarnwickPortEntry &entry)
{
    const PortEntry &target = entry.entry();
    assignSnapshot(m_scanner->toggleProtected(target.port));
    // The caller's view of the lock decides the wording, not the state file.
    showToast(
        (target.isProtected ? QStringLiteral("Unlocked :") : QStringLiteral("Locked :")) + QString::number(target.port),
        false);
}

void TarnwickModel::copyURL(qint64 port)
{
    // setText replaces whatever the clipboard held with this one plain text.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(localAddress(port));
    showToast(QStringLiteral("Copied localhost:") + QString::number(port), false);
}

void TarnwickModel::openInBrowser(qint64 port)
{
    const QUrl url(localAddress(port), QUrl::StrictMode);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}
