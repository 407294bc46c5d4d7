#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

class AuthService;
class FirebaseAuth;
class Firestore;
class PreferencesStore;

// The four player preferences, observable by the player screens, stored locally and, for
// VIP accounts, copied into the user's cloud document ("player_settings") two seconds
// after the last change.
class PlayerSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool skipIntro READ skipIntro WRITE setSkipIntro NOTIFY changed)
    Q_PROPERTY(bool autoPlayNext READ autoPlayNext WRITE setAutoPlayNext NOTIFY changed)
    Q_PROPERTY(bool autoFullscreen READ autoFullscreen WRITE setAutoFullscreen NOTIFY changed)
    Q_PROPERTY(QString preferredAudioLang READ preferredAudioLang WRITE setPreferredAudioLang NOTIFY changed)

public:
    static constexpr int CloudWriteDelayMs = 2000;

    explicit PlayerSettings(PreferencesStore &preferences, QObject *parent = nullptr);
    static PlayerSettings &instance();

    // Where cloud writes go: the signed-in user's document. Without it nothing is written.
    void attachCloud(FirebaseAuth *auth, Firestore *firestore);
    // The account whose VIP status allows cloud writes and whose changes of account class
    // reset the settings. Without one nothing is written.
    void followAccount(AuthService *account);

    bool skipIntro() const { return m_skipIntro; }
    bool autoPlayNext() const { return m_autoPlayNext; }
    bool autoFullscreen() const { return m_autoFullscreen; }
    QString preferredAudioLang() const { return m_preferredAudioLang; }

    // Each stores the preference, sets the live value and, with a user signed in,
    // schedules the cloud write for that user (a pending one is replaced).
    void setSkipIntro(bool on);
    void setAutoPlayNext(bool on);
    void setAutoFullscreen(bool on);
    void setPreferredAudioLang(const QString &language);

    // Reads the four keys, each falling back to its default when absent.
    void reloadPlayerSettings();
    // Defaults (false, false, false, "chi"), stored and live.
    void resetPlayerSettings();
    // The cloud's "player_settings": absent members take their defaults, an empty object
    // resets. Throws PlainError when a member has the wrong type; nothing changes then.
    void applyCloudPlayerSettings(const QJsonObject &cloud);

Q_SIGNALS:
    void changed();

private:
    void store(bool skipIntro, bool autoPlayNext, bool autoFullscreen, const QString &language);
    void scheduleCloudWrite();
    void writeToCloud();
    static QCoro::Task<> mergeIntoUserDocument(QPointer<Firestore> firestore, QString uid, QJsonObject settings);

    PreferencesStore &m_preferences;
    bool m_skipIntro = false;
    bool m_autoPlayNext = false;
    bool m_autoFullscreen = false;
    QString m_preferredAudioLang = QStringLiteral("chi");

    QPointer<FirebaseAuth> m_auth;
    QPointer<Firestore> m_firestore;
    QPointer<AuthService> m_account;
    QTimer m_cloudWrite;
    QString m_cloudWriteUid;
};
