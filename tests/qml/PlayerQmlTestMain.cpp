#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

// The player's QML module is a static library: its plugin is linked in.
Q_IMPORT_QML_PLUGIN(Quillora_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_PlayerPlugin)

QUICK_TEST_MAIN(quillora_qml_player)
