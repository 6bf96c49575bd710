#include "VantreQml.h"

#include <QObject>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(VantreUIKitPlugin)

// Runs the tst_*.qml file named by -input (each kit test of this folder is one such run), or every tst_*.qml
// file of this folder without it; each engine finds the kit's module where the binary carries it.
class KitQuickSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine) { VantreQml::addImportPaths(*engine); }
};

QUICK_TEST_MAIN_WITH_SETUP(quick_runner, KitQuickSetup)

#include "quick_runner.moc"
