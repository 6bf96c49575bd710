#include "VantreQml.h"

#include <QObject>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(VantreUIKitPlugin)

// Runs every tst_*.qml file of this folder; each engine finds the kit's module where the binary carries it.
class KitQuickSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine) { VantreQml::addImportPaths(*engine); }
};

QUICK_TEST_MAIN_WITH_SETUP(kit_quick, KitQuickSetup)

#include "kit_quick.moc"
