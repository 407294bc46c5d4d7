#pragma once

#include "services/AuthUser.h"
#include "services/BackendEndpoint.h"
#include "services/HttpExchange.h"
#include "services/SignInOutcome.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

class CloudFunctionsClient;
class DeviceIdentity;
class FirebaseAuth;
class PreferencesStore;

// The one holder of the authentication state for the screen tree: who is signed in, the
// account's claims (VIP and its expiry) and the free views used today. It follows the
// identity service's sign-in reports and loads the claims from the backend after each.
class AuthService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AuthStatus status READ status NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString uid READ uid NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString photoUrl READ photoUrl NOTIFY changed)
    Q_PROPERTY(QVariantMap claims READ claimsMap NOTIFY changed)
    Q_PROPERTY(bool claimsFresh READ claimsFresh NOTIFY changed)
    Q_PROPERTY(int viewsToday READ viewsToday WRITE setViewsToday NOTIFY changed)
    Q_PROPERTY(int remainingFreeViews READ remainingFreeViews NOTIFY changed)

public:
    enum class AuthStatus { Authenticating, Unauthenticated, Authenticated, AuthFailed };
    Q_ENUM(AuthStatus)

    static constexpr int DailyFreeViews = 7;

    AuthService(FirebaseAuth &auth, CloudFunctionsClient &functions, PreferencesStore &preferences,
                const DeviceIdentity &device, BackendEndpoint endpoint, QObject *parent = nullptr);

    AuthStatus status() const { return m_status; }
    bool signedIn() const { return m_user.has_value(); }
    std::optional<AuthUser> user() const { return m_user; }
    QString uid() const { return m_user ? m_user->uid : QString(); }
    QString email() const { return m_user ? m_user->email : QString(); }
    QString displayName() const { return m_user ? m_user->displayName : QString(); }
    QString photoUrl() const { return m_user ? m_user->photoUrl : QString(); }
    std::optional<QJsonObject> claims() const { return m_claims; }
    QVariantMap claimsMap() const;
    bool claimsFresh() const { return m_claimsFresh; }
    bool freeDefaultsApplied() const { return m_freeDefaultsApplied; }
    int viewsToday() const { return m_viewsToday; }
    void setViewsToday(int views);
    // A confirmed view counts on top of the count known when the confirmation was sent: a
    // snapshot of the user document that arrived before the answer already holds it.
    void countConfirmedView(int viewsWhenSent) { setViewsToday(std::max(m_viewsToday, viewsWhenSent + 1)); }
    int remainingFreeViews() const;

    // Does the account have VIP now? A lapsed expiry resets the player settings once per
    // sign-in change.
    Q_INVOKABLE bool isVip();

    // Throws AuthError (codes for the form) or PlainError (the four-device message).
    QCoro::Task<> signIn(QString email, QString password);
    // Throws PlainError: "LIMIT_REACHED" at the device limit, else the failure's text.
    QCoro::Task<> registerAccount(QString email, QString password);
    QCoro::Task<> signOut();
    // The same for the screens' buttons, which cannot wait for a task; failures are logged.
    Q_INVOKABLE void requestSignOut();
    // The device record of the signed-in start-up; throws PlainError("Device Limit Reached")
    // after signing out when the backend refuses the device.
    QCoro::Task<> recordDeviceLogin();
    // The account profile ("getUserProfileData"); throws PlainError.
    QCoro::Task<QJsonObject> getProfile();

    // The four-device message of a sign-in refused after the form was gone (the claims
    // arrived first and replaced it); the next form shows it. Taking it clears it.
    QString takeSignInRefusal() { return std::exchange(m_signInRefusal, QString()); }

    // The form's submission after its own checks: trimmed fields, then registerAccount or
    // signIn, and what the form shows.
    QCoro::Task<SignInOutcome> submitSignInForm(QString email, QString password, bool registering);
    static SignInOutcome outcomeOf(std::exception_ptr failure);
    static QString messageForAuthCode(const QString &code);

Q_SIGNALS:
    void changed();
    // A red notice for `durationMs` over the current screen.
    void errorNotice(const QString &text, int durationMs);
    // The player settings go back to their defaults: at every sign-in change, sign-out, and
    // when the account turns out to be free.
    void playerSettingsResetNeeded();

private:
    void onSignInReport(const std::optional<AuthUser> &user);
    QCoro::Task<> loadClaims(QString uid);
    void loadCachedClaims();
    void applyFreeDefaultsOnce();
    void markEverLoggedIn();
    QCoro::Task<HttpResponse> getWithToken(QString functionName);

    FirebaseAuth &m_auth;
    CloudFunctionsClient &m_functions;
    PreferencesStore &m_preferences;
    const DeviceIdentity &m_device;
    BackendEndpoint m_endpoint;

    AuthStatus m_status = AuthStatus::Authenticating;
    std::optional<AuthUser> m_user;
    std::optional<QJsonObject> m_claims;
    bool m_claimsFresh = false;
    bool m_freeDefaultsApplied = false;
    int m_viewsToday = 0;
    QString m_signInRefusal;
};
