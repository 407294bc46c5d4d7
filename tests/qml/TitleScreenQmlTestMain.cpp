#include "screens/title/TitleScreenModel.h"
#include "unit/data/DataTestSupport.h"

#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

#include <memory>

// The screens' QML modules are static libraries: their plugins are linked in.
Q_IMPORT_QML_PLUGIN(Quillora_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_PlayerPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_TitlePlugin)

// Title screens over a real database in a temporary folder, which holds a second part of
// the tests' title (linked key "k"); nobody is signed in and no stream starts.
class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        m_database = std::make_unique<TestDatabase>();
        m_database->open();
        m_database->ingest({QJsonObject{{"code", "part-2"}, {"name_vi", "Phần Hai"}, {"linked", "k"}, {"season", 2}}});
        TitleScreenModel::setServices({&m_database->service, &m_database->bridge, nullptr, {}, {}, {}});
    }

private:
    std::unique_ptr<TestDatabase> m_database;
};

QUICK_TEST_MAIN_WITH_SETUP(quillora_qml_title_screen, Setup)

#include "TitleScreenQmlTestMain.moc"
