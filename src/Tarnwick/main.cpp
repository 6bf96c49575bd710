/*
 * Enters TarnwickMain and imports the two QML plugins, so that static linking keeps and registers
 * them.
 */
#include "TarnwickMain.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VantreUIKitPlugin)
Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

int main(int argc, char **argv)
{
    return TarnwickMain::main(argc, argv);
}
