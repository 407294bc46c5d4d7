#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class PreferencesStore;

// Copies the packaged subtitle fonts into the data folder, where the player's subtitle
// renderer finds them, together with a fontconfig file. Runs once per application version.
class FontInitializer
{
public:
    struct Assets
    {
        QString root;          // where asset keys resolve: ":/" for the packaged assets
        QStringList keys;      // the asset index, e.g. "assets/fonts/Roboto-Regular.ttf"
    };

    FontInitializer(PreferencesStore &preferences, Assets assets, QString targetDir, QString version,
                    QString packageName);

    // Never throws; every failure is logged.
    void run();

    static QStringList packagedAssetKeys();
    static QByteArray fontsConf(const QString &packageName);

private:
    void copyFonts(const QStringList &fontKeys);

    PreferencesStore &m_preferences;
    Assets m_assets;
    QString m_targetDir;
    QString m_version;
    QString m_packageName;
};
