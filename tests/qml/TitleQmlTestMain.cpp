#include "data/TitleModel.h"
#include "screens/title/EpisodePanelModel.h"
#include "screens/title/TitleScreenModel.h"
#include "services/SecurityBridge.h"
#include "unit/data/DataTestSupport.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

#include <memory>

// The title screen's QML module is a static library: its plugin is linked in.
Q_IMPORT_QML_PLUGIN(Quillora_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_PlayerPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_TitlePlugin)

// An episode panel's model, which only the title screen creates, fed with titles whose
// versions are plain JSON: `testPanel.model`, `testPanel.show(row)`.
class TestPanel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(EpisodePanelModel *model READ model CONSTANT)

public:
    using QObject::QObject;

    EpisodePanelModel *model() { return &m_model; }

    Q_INVOKABLE void show(const QVariantMap &row)
    {
        m_model.setTitle(row, TitleModel::versionList(row, m_plainJsonOnly));
    }

private:
    const SecurityBridge m_plainJsonOnly;
    EpisodePanelModel m_model;
};

// Title screens run over a real database in a temporary folder, which holds a second part
// of the tests' title (linked key "k"); nobody is signed in and no stream starts.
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

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("testPanel"), new TestPanel(engine));
    }

private:
    std::unique_ptr<TestDatabase> m_database;
};

QUICK_TEST_MAIN_WITH_SETUP(quillora_qml_title, Setup)

#include "TitleQmlTestMain.moc"
