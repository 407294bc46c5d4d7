#pragma once

#include "services/AuthUser.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

struct DeploymentSettings;
class SessionStore;

// E-mail/password accounts of the hosted identity service, spoken over its public REST
// interface (Identity Toolkit v1 and Secure Token v1), or an emulator-style server when the
// deployment names one. The session (user and refresh token) is kept in a SessionStore so
// a restart finds the user still signed in. Tokens never reach the log.
class FirebaseAuth : public QObject
{
    Q_OBJECT

public:
    FirebaseAuth(const DeploymentSettings &settings, SessionStore &sessions, QObject *parent = nullptr);

    // Reads the stored session; the first sign-in state report follows. No network is
    // needed: the ID token is fetched when first asked for.
    QCoro::Task<> restoreSession();

    std::optional<AuthUser> currentUser() const;

    // Each throws AuthError with the client code of the identity service's answer.
    QCoro::Task<AuthUser> signInWithEmailAndPassword(QString email, QString password);
    QCoro::Task<AuthUser> signInWithCustomToken(QString token);
    QCoro::Task<> signOut();

    // The current ID token. Unforced, it is refreshed only when it expires within five
    // minutes. A refresh refused for a disabled, deleted or revoked account signs out.
    // Throws AuthError ("no-current-user" when nobody is signed in).
    QCoro::Task<QString> idToken(bool forceRefresh = false);

    // Reports the current user to `report` as soon as it is known (queued, once the stored
    // session has been read), then after every sign-in and sign-out, while `context` lives.
    void onAuthStateChanged(QObject *context, std::function<void(const std::optional<AuthUser> &)> report);

    // The SDKs' client code for a server error message ("EMAIL_NOT_FOUND" -> "user-not-found").
    static QString clientCode(const QString &serverMessage);

Q_SIGNALS:
    // Another user, or none, is signed in now.
    void authStateChanged();
    // The refresh under way has ended (m_refreshFailure says how).
    void refreshed();

private:
    struct Session
    {
        AuthUser user;
        QString idToken;
        QString refreshToken;
        qint64 expiresAtMs = 0;
    };

    QUrl identityUrl(const QString &method) const;
    QUrl secureTokenUrl() const;
    QCoro::Task<QJsonObject> callIdentity(QString method, QJsonObject body) const;
    QCoro::Task<QJsonObject> post(QUrl url, QByteArray body, QByteArray contentType) const;
    QCoro::Task<AuthUser> completeSignIn(QJsonObject response);
    // Every caller waiting at once shares one request to the token service.
    QCoro::Task<> refresh();
    QCoro::Task<> refreshNow();
    static QByteArray refreshForm(const QString &refreshToken);
    QCoro::Task<> replaceSession(std::optional<Session> session);
    QByteArray storedForm() const;

    const QString m_apiKey;
    const QString m_identityBase;
    const QString m_secureTokenBase;
    SessionStore &m_sessions;
    std::optional<Session> m_session;
    quint64 m_generation = 0;  // bumped whenever the session is replaced
    bool m_restored = false;
    bool m_refreshing = false;
    std::exception_ptr m_refreshFailure;  // of the last refresh, for those who joined it
};
