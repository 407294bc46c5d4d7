/*
 * Keeps the player preferences live, stores them locally and passes the user's changes on to the
 * cloud after a pause. Setters, resets and cloud values all go through store, but only the setters
 * schedule a cloud write, so values that came from the cloud are not sent back by arriving. The
 * delayed write takes the live members when the timer fires, which lets several changes travel as
 * one. Both attachCloud and followAccount must have been called before a cloud write can happen;
 * until then changes stay local.
 */
#include "sync/PlayerSettings.h"

#include "common/Clock.h"
#include "platform/PreferenceKeys.h"
#include "platform/PreferencesStore.h"
#include "services/AuthService.h"
#include "services/FirebaseAuth.h"
#include "services/Firestore.h"
#include "services/PlainError.h"

#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcPlayerSettings, "quillora.playersettings")

namespace {

// Has to match the initial value of m_preferredAudioLang in the class, or a new object and a reset
// one would differ.
const QString DefaultLanguage = QStringLiteral("chi");

bool flagOf(const QJsonObject &cloud, const char *name)
{
    const QJsonValue value = cloud.value(QLatin1String(name));
    // Only an absent member means the default; a null is a wrong type and throws below.
    if (value.isUndefined())
        return false;
    if (!value.isBool())
        throw PlainError(QStringLiteral("player_settings.%1 is not a boolean").arg(QLatin1String(name)));
    return value.toBool();
}

// A stored value of the wrong type is ignored: the default applies and the log says why.
template <typename T, typename Read>
T preferenceOr(Read read, const T &fallback)
{
    // The fallback is reached in two ways: an absent key gives an empty optional, and a
    // PreferencesError lands in the catch. Other exceptions pass through to the caller.
    try {
        return read().value_or(fallback);
    } catch (const PreferencesError &error) {
        qCWarning(lcPlayerSettings) << error.what() << "- the default applies";
        return fallback;
    }
}

}

PlayerSettings::PlayerSettings(PreferencesStore &preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
{
    m_cloudWrite.setSingleShot(true);
    m_cloudWrite.setInterval(Clock::delayMs(CloudWriteDelayMs));
    connect(&m_cloudWrite, &QTimer::timeout, this, &PlayerSettings::writeToCloud);
}

PlayerSettings &PlayerSettings::instance()
{
    static auto *settings = new PlayerSettings(PreferencesStore::instance());
    return *settings;
}

void PlayerSettings::attachCloud(FirebaseAuth *auth, Firestore *firestore)
{
    m_auth = auth;
    m_firestore = firestore;
}

void PlayerSettings::followAccount(AuthService *account)
{
    m_account = account;
    // Meant to be called once: a second call would add another connection and leave that of the
    // earlier account in place.
    connect(account, &AuthService::playerSettingsResetNeeded, this, &PlayerSettings::resetPlayerSettings);
}

void PlayerSettings::setSkipIntro(bool on)
{
    // store takes all the values at once, so a setter passes the live ones for those it does not
    // change.
    store(on, m_autoPlayNext, m_autoFullscreen, m_preferredAudioLang);
    scheduleCloudWrite();
}

void PlayerSettings::setAutoPlayNext(bool on)
{
    store(m_skipIntro, on, m_autoFullscreen, m_preferredAudioLang);
    scheduleCloudWrite();
}

void PlayerSettings::setAutoFullscreen(bool on)
{
    store(m_skipIntro, m_autoPlayNext, on, m_preferredAudioLang);
    scheduleCloudWrite();
}

void PlayerSettings::setPreferredAudioLang(const QString &language)
{
    store(m_skipIntro, m_autoPlayNext, m_autoFullscreen, language);
    scheduleCloudWrite();
}

// Changes only the live members: a stored value that could not be read is replaced by its default
// here, but not overwritten in the preferences.
void PlayerSettings::reloadPlayerSettings()
{
    const auto flag = [this](const QString &key) {
        return preferenceOr(([&] { return m_preferences.getBool(key); }), false);
    };
    m_skipIntro = flag(PreferenceKeys::SkipIntro);
    m_autoPlayNext = flag(PreferenceKeys::AutoPlayNext);
    m_autoFullscreen = flag(PreferenceKeys::AutoFullscreen);
    m_preferredAudioLang =
        preferenceOr(([this] { return m_preferences.getText(PreferenceKeys::PreferredAudioLang); }), DefaultLanguage);
    Q_EMIT changed();
}

void PlayerSettings::resetPlayerSettings()
{
    // Does not schedule a cloud write, so a reset by itself leaves the user's document alone.
    store(false, false, false, DefaultLanguage);
}

void PlayerSettings::applyCloudPlayerSettings(const QJsonObject &cloud)
{
    if (cloud.isEmpty()) {
        resetPlayerSettings();
        return;
    }
    // Every member is read and checked before store is called, so a wrong type in the last one
    // still throws with nothing applied.
    const bool skipIntro = flagOf(cloud, "skip_intro");
    const bool autoPlayNext = flagOf(cloud, "auto_play_next");
    const bool autoFullscreen = flagOf(cloud, "auto_fullscreen");
    const QJsonValue language = cloud.value(QLatin1String("preferred_audio_lang"));
    if (!language.isUndefined() && !language.isString())
        throw PlainError(QStringLiteral("player_settings.preferred_audio_lang is not a text"));
    // toString answers the default when the member is absent; other types were refused above.
    store(skipIntro, autoPlayNext, autoFullscreen, language.toString(DefaultLanguage));
}

// Stored first, then live. A value that cannot be persisted still applies for this run.
void PlayerSettings::store(bool skipIntro, bool autoPlayNext, bool autoFullscreen, const QString &language)
{
    // The writes share one try block: if the second fails, the first stays stored and the rest
    // keep their old stored values, while the live settings below take all the new ones.
    try {
        m_preferences.setBool(PreferenceKeys::SkipIntro, skipIntro);
        m_preferences.setBool(PreferenceKeys::AutoPlayNext, autoPlayNext);
        m_preferences.setBool(PreferenceKeys::AutoFullscreen, autoFullscreen);
        m_preferences.setText(PreferenceKeys::PreferredAudioLang, language);
    } catch (const std::exception &error) {
        qCWarning(lcPlayerSettings) << "cannot store the player settings:" << error.what();
    }
    m_skipIntro = skipIntro;
    m_autoPlayNext = autoPlayNext;
    m_autoFullscreen = autoFullscreen;
    m_preferredAudioLang = language;
    // Sent without comparing old and new, so setting an equal value notifies the observers too.
    Q_EMIT changed();
}

void PlayerSettings::scheduleCloudWrite()
{
    if (!m_auth || !m_auth->currentUser())
        return;
    // The uid is fixed at the time of the change, so writeToCloud can notice that another account
    // signed in during the delay.
    m_cloudWriteUid = m_auth->currentUser()->uid;
    // Starting a running timer restarts it: with a 2000 ms interval, changes at 0 ms and 1500 ms
    // lead to a single write at 3500 ms.
    m_cloudWrite.start();
}

// Only for the user the change was made by, and only while that account has VIP.
void PlayerSettings::writeToCloud()
{
    if (!m_auth || !m_auth->currentUser() || m_auth->currentUser()->uid != m_cloudWriteUid)
        return;
    // Asked when the timer fires and not when the change was made, so VIP gained or lost during
    // the delay counts.
    if (!m_account || !m_account->isVip())
        return;
    mergeIntoUserDocument(m_firestore, m_cloudWriteUid,
                          {{"skip_intro", m_skipIntro},
                           {"auto_play_next", m_autoPlayNext},
                           {"auto_fullscreen", m_autoFullscreen},
                           {"preferred_audio_lang", m_preferredAudioLang}});
}

// Static, with its own copies of uid and settings, so a write under way no longer needs the
// PlayerSettings object. The caller drops the task, which is why errors are caught and logged
// here.
QCoro::Task<> PlayerSettings::mergeIntoUserDocument(QPointer<Firestore> firestore, QString uid, QJsonObject settings)
{
    if (!firestore)
        co_return;
    try {
        const QJsonObject fields{{"player_settings", settings}};
        co_await firestore->mergeDocument(QStringLiteral("users"), uid, fields);
    } catch (const std::exception &error) {
        qCInfo(lcPlayerSettings) << "the player settings did not reach the cloud:" << error.what();
    }
}
