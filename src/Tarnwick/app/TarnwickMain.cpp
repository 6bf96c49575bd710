#include "TarnwickMain.h"

#include "ProcessRunner.h"
#include "TarnwickCommandLine.h"
#include "TarnwickDelegate.h"
#include "TarnwickDisplayCheck.h"
#include "TarnwickDisplayGuard.h"
#include "TarnwickIdentity.h"
#include "TarnwickModel.h"
#include "TarnwickToolingModes.h"
#include "VantrePopupAccessibility.h"
#include "VantreSessionPlatform.h"
#include "VantreSingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

namespace {
// How long a quit waits for background work; the whole quit stays well under two seconds.
constexpr std::chrono::milliseconds quitGrace { 1000 };

// Kills the tool runs still going (the direct children of this process, which every thread lists apart), with the
// process group each tool run leads, so neither a tool that hangs nor what it started outlives the program.
void killChildTools()
{
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &pid : children.readAll().split(' ')) {
            bool ok = false;
            const pid_t child = pid_t(pid.trimmed().toInt(&ok));
            if (ok && child > 0) {
                if (::getpgid(child) == child)
                    ::kill(-child, SIGKILL);
                ::kill(child, SIGKILL);
            }
        }
    }
}
} // namespace

int TarnwickMain::main(int argc, char **argv)
{
    // Before any tool runs, in every mode: a parent that ignores SIGCHLD would hide every tool's status.
    ProcessRunner::restoreChildSignal();
    if (const auto status = TarnwickToolingModes::run(argc, argv))
        return *status;
    if (const auto status = TarnwickCommandLine::run(argc, argv))
        return *status;
    if (const auto status = TarnwickDisplayCheck::refuseWithoutDisplay(argc, argv))
        return *status;

    // The software scene graph draws the popup exactly as the previews; a user who names a backend gets it.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    TarnwickIdentity::apply();
    // Before the application exists, so the screen readers' bridge finds the popup from its first question on.
    VantrePopupAccessibility::install();
    // GNOME's Wayland session places no Wayland client's window where the tray wants it: XWayland does.
    VantreSessionPlatform::chooseBeforeApplication();
    std::optional<TarnwickDisplayGuard> displayGuard(std::in_place);
    QApplication app(argc, argv);
    displayGuard.reset();
    VantreSessionPlatform::restoreEnvironment();
    // The popup closing is not the end: only Quit is.
    app.setQuitOnLastWindowClosed(false);

    VantreSingleInstance instance(QString::fromLatin1(instanceName));
    if (instance.claim() == VantreSingleInstance::Role::Secondary)
        return 0;

    TarnwickDelegate delegate;
    QObject::connect(&instance, &VantreSingleInstance::activationRequested, &delegate, &TarnwickDelegate::showPopover);
    // A later start found this process stuck and runs in its place; two icons would be one too many.
    QObject::connect(&instance, &VantreSingleInstance::nameLost, &app, &QCoreApplication::quit);
    QTimer::singleShot(0, &delegate, &TarnwickDelegate::launch);
    const int status = app.exec();

    // A scan or a stop still waiting on a tool that hangs would hold the pools' destructors for as long as the
    // tool does. Nothing is saved at exit, so the process may end without them.
    if (!delegate.model()->waitForBackgroundWork(quitGrace)) {
        killChildTools();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
