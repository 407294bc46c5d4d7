#pragma once

#include <QObject>
#include <QString>

class PreferencesStore;

// The four player preferences, observable by the player screens.
class PlayerSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool skipIntro READ skipIntro NOTIFY changed)
    Q_PROPERTY(bool autoPlayNext READ autoPlayNext NOTIFY changed)
    Q_PROPERTY(bool autoFullscreen READ autoFullscreen NOTIFY changed)
    Q_PROPERTY(QString preferredAudioLang READ preferredAudioLang NOTIFY changed)

public:
    explicit PlayerSettings(PreferencesStore &preferences, QObject *parent = nullptr);
    static PlayerSettings &instance();

    bool skipIntro() const { return m_skipIntro; }
    bool autoPlayNext() const { return m_autoPlayNext; }
    bool autoFullscreen() const { return m_autoFullscreen; }
    QString preferredAudioLang() const { return m_preferredAudioLang; }

    // Reads the four keys, each falling back to its default when absent.
    void reloadPlayerSettings();

Q_SIGNALS:
    void changed();

private:
    PreferencesStore &m_preferences;
    bool m_skipIntro = false;
    bool m_autoPlayNext = false;
    bool m_autoFullscreen = false;
    QString m_preferredAudioLang = QStringLiteral("chi");
};
