#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

// The screens' QML modules are static libraries: their plugins are linked in.
Q_IMPORT_QML_PLUGIN(Quillora_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_CataloguePlugin)

QUICK_TEST_MAIN(quillora_qml)
