#include "sync/PlayerSettings.h"

#include "app/PreferenceKeys.h"
#include "app/PreferencesStore.h"

PlayerSettings::PlayerSettings(PreferencesStore &preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
{
}

PlayerSettings &PlayerSettings::instance()
{
    static auto *settings = new PlayerSettings(PreferencesStore::instance());
    return *settings;
}

void PlayerSettings::reloadPlayerSettings()
{
    m_skipIntro = m_preferences.getBool(PreferenceKeys::SkipIntro).value_or(false);
    m_autoPlayNext = m_preferences.getBool(PreferenceKeys::AutoPlayNext).value_or(false);
    m_autoFullscreen = m_preferences.getBool(PreferenceKeys::AutoFullscreen).value_or(false);
    m_preferredAudioLang = m_preferences.getText(PreferenceKeys::PreferredAudioLang).value_or(QStringLiteral("chi"));
    Q_EMIT changed();
}
