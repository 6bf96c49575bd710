#include "TarnwickMain.h"

#include "TarnwickDelegate.h"
#include "TarnwickIdentity.h"
#include "TarnwickToolingModes.h"
#include "VantreSingleInstance.h"

#include <QApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

int TarnwickMain::main(int argc, char **argv)
{
    if (const auto status = TarnwickToolingModes::run(argc, argv))
        return *status;

    // The software scene graph draws the popup exactly as the previews; a user who names a backend gets it.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    TarnwickIdentity::apply();
    QApplication app(argc, argv);
    // The popup closing is not the end: only Quit is.
    app.setQuitOnLastWindowClosed(false);

    VantreSingleInstance instance(QString::fromLatin1(instanceName));
    if (instance.claim() == VantreSingleInstance::Role::Secondary)
        return 0;

    TarnwickDelegate delegate;
    QObject::connect(&instance, &VantreSingleInstance::activationRequested, &delegate, &TarnwickDelegate::showPopover);
    QTimer::singleShot(0, &delegate, &TarnwickDelegate::applicationDidFinishLaunching);
    return app.exec();
}
