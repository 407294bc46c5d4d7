/*
 * Holds one session in memory and mirrors its user and refresh token to the session store; the ID
 * token is not stored. Both sign-ins pass through completeSignIn(), which looks the account up and
 * hands the result to replaceSession(), where sign-out and a finally refused refresh end up too.
 * idToken() renews an ageing token through refresh(), which lets one request serve the callers
 * that wait. Other code can run during a co_await, so the refresh path compares m_generation
 * before it writes to the session again.
 */
#include "services/FirebaseAuth.h"

#include "common/Clock.h"
#include "platform/DeploymentSettings.h"
#include "services/AuthError.h"
#include "services/FormEncoding.h"
#include "services/HttpExchange.h"
#include "services/JsonBody.h"
#include "services/NetworkError.h"
#include "services/SessionStore.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>

#include <QCoro/QCoroSignal>

#include <exception>
#include <optional>

Q_LOGGING_CATEGORY(lcAuth, "quillora.auth")

namespace {

constexpr qint64 RefreshAheadMs = 5 * 60 * 1000;

// A configured endpoint serves both services, told apart by the host name appended as a path.
// Trailing slashes are cut so that exactly one separates the two.
QString baseOf(const QUrl &endpoint, const QString &hostedBase, const QString &serviceHost)
{
    if (endpoint.isEmpty())
        return hostedBase;
    QString base = endpoint.toString();
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + u'/' + serviceHost;
}

// Lifetime in seconds: "expiresIn" is a text of seconds; without it, exp - iat of the token.
qint64 lifetimeSeconds(const QJsonValue &expiresIn, const QString &idToken)
{
    // toString() gives an empty text for a JSON number, so such a value fails the parse and the
    // token's claims decide.
    bool ok = false;
    const qint64 seconds = expiresIn.toString().toLongLong(&ok);
    if (ok && seconds > 0)
        return seconds;
    // The middle of the dot-separated parts is the token's payload. With iat 1000 and exp 2800 the
    // lifetime is 1800; an unreadable payload gives 0 - 0, and the fixed 3600 applies.
    const QByteArray payload = QByteArray::fromBase64(idToken.section(u'.', 1, 1).toLatin1(),
                                                      QByteArray::Base64UrlEncoding);
    const QJsonObject claims = QJsonDocument::fromJson(payload).object();
    const qint64 fromClaims = claims.value(QLatin1String("exp")).toInteger() - claims.value(QLatin1String("iat")).toInteger();
    return fromClaims > 0 ? fromClaims : 3600;
}

QString requiredText(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString() || value.toString().isEmpty())
        throw AuthError(QStringLiteral("internal-error"), QStringLiteral("the answer lacks %1").arg(QLatin1String(key)));
    return value.toString();
}

}

FirebaseAuth::FirebaseAuth(const DeploymentSettings &settings, SessionStore &sessions, QObject *parent)
    : QObject(parent)
    , m_apiKey(settings.firebase.apiKey)
    , m_identityBase(baseOf(settings.authEndpoint, QStringLiteral("https://identitytoolkit.googleapis.com"),
                            QStringLiteral("identitytoolkit.googleapis.com")))
    , m_secureTokenBase(baseOf(settings.authEndpoint, QStringLiteral("https://securetoken.googleapis.com"),
                               QStringLiteral("securetoken.googleapis.com")))
    , m_sessions(sessions)
{
}

QCoro::Task<> FirebaseAuth::restoreSession()
{
    // The store answers asynchronously and this object may be gone by then, hence the check before
    // a member is used.
    QPointer<FirebaseAuth> self(this);
    const std::optional<QByteArray> stored = co_await m_sessions.load();
    if (!self)
        co_return;
    const QJsonObject form = stored ? QJsonDocument::fromJson(*stored).object() : QJsonObject();
    const QString uid = form.value(QLatin1String("uid")).toString();
    const QString refreshToken = form.value(QLatin1String("refreshToken")).toString();
    // A session signed in meanwhile is newer than the stored one.
    if (!m_session && !uid.isEmpty() && !refreshToken.isEmpty()) {
        Session session;
        session.user = {uid, form.value(QLatin1String("email")).toString(),
                        form.value(QLatin1String("displayName")).toString(),
                        form.value(QLatin1String("photoUrl")).toString()};
        session.refreshToken = refreshToken;
        m_session = session;
        ++m_generation;
        qCInfo(lcAuth) << "restored the session of user" << uid;
    } else if (stored && !m_session) {
        qCWarning(lcAuth) << "the stored session is unreadable; signed out";
    }
    // Set for an empty or unreadable store as well, so listeners get their first report even when
    // nobody is signed in.
    m_restored = true;
    Q_EMIT authStateChanged();
}

std::optional<AuthUser> FirebaseAuth::currentUser() const
{
    if (!m_session)
        return std::nullopt;
    return m_session->user;
}

QCoro::Task<AuthUser> FirebaseAuth::signInWithEmailAndPassword(QString email, QString password)
{
    const QJsonObject request{{"email", email}, {"password", password}, {"returnSecureToken", true}};
    const QJsonObject response = co_await callIdentity(QStringLiteral("signInWithPassword"), request);
    co_return co_await completeSignIn(response);
}

QCoro::Task<AuthUser> FirebaseAuth::signInWithCustomToken(QString token)
{
    const QJsonObject request{{"token", token}, {"returnSecureToken", true}};
    const QJsonObject response = co_await callIdentity(QStringLiteral("signInWithCustomToken"), request);
    co_return co_await completeSignIn(response);
}

QCoro::Task<> FirebaseAuth::signOut()
{
    // Replacing the session also raises m_generation, so a refresh still waiting for its answer
    // throws instead of writing its tokens back.
    co_await replaceSession(std::nullopt);
}

QCoro::Task<QString> FirebaseAuth::idToken(bool forceRefresh)
{
    if (!m_session)
        throw AuthError(QStringLiteral("no-current-user"));
    // A token with exactly 300000 ms left already counts as stale, one with 300001 ms does not. A
    // restored session has an empty ID token, so its first call refreshes.
    const bool fresh = !m_session->idToken.isEmpty()
        && m_session->expiresAtMs - Clock::nowMs() > RefreshAheadMs;
    if (forceRefresh || !fresh)
        co_await refresh();
    co_return QString(m_session->idToken);  // a copy: co_return moves from lvalues here
}

void FirebaseAuth::onAuthStateChanged(QObject *context, std::function<void(const std::optional<AuthUser> &)> report)
{
    connect(this, &FirebaseAuth::authStateChanged, context, [this, report] { report(currentUser()); });
    // Before the restore nothing needs to be done here, because restoreSession() will emit the
    // signal just connected. Afterwards that first signal has passed, so the report is queued
    // instead.
    if (m_restored) {
        QMetaObject::invokeMethod(
            context, [self = QPointer(this), report] {
                // The user is read when the queued call runs, so a change made in between is
                // reported as it then stands.
                if (self)
                    report(self->currentUser());
            },
            Qt::QueuedConnection);
    }
}

QString FirebaseAuth::clientCode(const QString &serverMessage)
{
    // refreshNow() compares codes against results of this function: "user-disabled" and
    // "user-token-expired" come from this table, "invalid-refresh-token" from the fallback below.
    // Changing a value can therefore alter which refusals end the session.
    static const QHash<QString, QString> codes{
        {"EMAIL_NOT_FOUND", "user-not-found"},
        {"INVALID_PASSWORD", "wrong-password"},
        {"INVALID_LOGIN_CREDENTIALS", "invalid-credential"},
        {"USER_DISABLED", "user-disabled"},
        {"MISSING_PASSWORD", "missing-password"},
        {"MISSING_EMAIL", "missing-email"},
        {"INVALID_EMAIL", "invalid-email"},
        {"TOO_MANY_ATTEMPTS_TRY_LATER", "too-many-requests"},
        {"EMAIL_EXISTS", "email-already-in-use"},
        {"WEAK_PASSWORD", "weak-password"},
        {"OPERATION_NOT_ALLOWED", "operation-not-allowed"},
        {"PASSWORD_LOGIN_DISABLED", "operation-not-allowed"},
        {"INVALID_CUSTOM_TOKEN", "invalid-custom-token"},
        {"CREDENTIAL_MISMATCH", "custom-token-mismatch"},
        {"MISSING_CUSTOM_TOKEN", "internal-error"},
        {"INVALID_ID_TOKEN", "invalid-user-token"},
        {"TOKEN_EXPIRED", "user-token-expired"},
        {"USER_NOT_FOUND", "user-token-expired"},
    };
    // "CODE : detail" carries the code on the left.
    const QString code = serverMessage.section(QStringLiteral(" : "), 0, 0).trimmed();
    // A code not in the table is rewritten by rule, so "INVALID_REFRESH_TOKEN" comes out as
    // "invalid-refresh-token".
    return codes.value(code, code.toLower().replace(u'_', u'-'));
}

QUrl FirebaseAuth::identityUrl(const QString &method) const
{
    QUrl url(m_identityBase + QStringLiteral("/v1/accounts:") + method);
    // FormEncoding has already encoded the key; StrictMode takes the text as it is instead of
    // trying to repair it.
    url.setQuery(QString::fromLatin1(FormEncoding::encode({{QStringLiteral("key"), m_apiKey}})), QUrl::StrictMode);
    return url;
}

QUrl FirebaseAuth::secureTokenUrl() const
{
    QUrl url(m_secureTokenBase + QStringLiteral("/v1/token"));
    url.setQuery(QString::fromLatin1(FormEncoding::encode({{QStringLiteral("key"), m_apiKey}})), QUrl::StrictMode);
    return url;
}

QCoro::Task<QJsonObject> FirebaseAuth::callIdentity(QString method, QJsonObject body) const
{
    co_return co_await post(identityUrl(method), QJsonDocument(body).toJson(QJsonDocument::Compact),
                            "application/json");
}

// Folds the ways a request can fail into AuthError: a transport failure becomes
// "network-request-failed", an error answer gets the client code of its message, and an answer
// without usable content becomes "internal-error". Callers depend on this: refreshNow() catches
// only AuthError, and Firestore recognises a lost connection by the first code.
QCoro::Task<QJsonObject> FirebaseAuth::post(QUrl url, QByteArray body, QByteArray contentType) const
{
    HttpResponse response;
    try {
        QNetworkRequest request = HttpExchange::request(url, contentType);
        request.setTransferTimeout(HttpExchange::TimeLimitMs);
        response = co_await HttpExchange::post(request, body);
    } catch (const NetworkError &error) {
        throw AuthError(QStringLiteral("network-request-failed"), error.message());
    }
    // Decoded before the status is examined, because error answers carry their message as JSON
    // too.
    const std::optional<QJsonValue> decoded = JsonBody::tryDecode(response.body);
    if (response.status >= 200 && response.status < 300) {
        if (!decoded || !decoded->isObject())
            throw AuthError(QStringLiteral("internal-error"), QStringLiteral("unreadable answer"));
        co_return decoded->toObject();
    }
    const QString message =
        decoded ? decoded->toObject().value(QLatin1String("error")).toObject().value(QLatin1String("message")).toString()
                : QString();
    if (message.isEmpty())
        throw AuthError(QStringLiteral("internal-error"), QStringLiteral("HTTP %1").arg(response.status));
    // The message "WEAK_PASSWORD : too short" gives the code "weak-password", while the full text
    // travels along as the server message.
    throw AuthError(clientCode(message), message);
}

// Builds the session in a local and installs it only after the lookup has produced a uid, so a
// failure on the way leaves the previous session in place.
QCoro::Task<AuthUser> FirebaseAuth::completeSignIn(QJsonObject response)
{
    QPointer<FirebaseAuth> self(this);
    Session session;
    session.idToken = requiredText(response, "idToken");
    session.refreshToken = requiredText(response, "refreshToken");
    session.expiresAtMs = Clock::nowMs()
        + 1000 * lifetimeSeconds(response.value(QLatin1String("expiresIn")), session.idToken);

    // The sign-in answers lack the photo (and the custom-token one everything), so the
    // account is looked up, as the hosted SDKs do.
    const QJsonObject lookupRequest{{"idToken", session.idToken}};
    const QJsonObject lookup = co_await callIdentity(QStringLiteral("lookup"), lookupRequest);
    // QJsonArray::first() gives an undefined value for an empty list. The uid, e-mail and display
    // name then fall back to the sign-in answer, and a uid found in neither ends in an error.
    const QJsonObject account = lookup.value(QLatin1String("users")).toArray().first().toObject();
    session.user.uid = account.value(QLatin1String("localId")).toString(response.value(QLatin1String("localId")).toString());
    if (session.user.uid.isEmpty())
        throw AuthError(QStringLiteral("internal-error"), QStringLiteral("the account lookup found no user"));
    session.user.email = account.value(QLatin1String("email")).toString(response.value(QLatin1String("email")).toString());
    session.user.displayName =
        account.value(QLatin1String("displayName")).toString(response.value(QLatin1String("displayName")).toString());
    session.user.photoUrl = account.value(QLatin1String("photoUrl")).toString();
    // The session would have nowhere to go, so the caller gets an error rather than a user who is
    // not signed in.
    if (!self)
        throw AuthError(QStringLiteral("internal-error"), QStringLiteral("the identity client is gone"));
    co_await replaceSession(session);
    qCInfo(lcAuth) << "signed in user" << session.user.uid;
    co_return session.user;
}

QByteArray FirebaseAuth::refreshForm(const QString &refreshToken)
{
    // Tokens of the hosted service are opaque and may hold "+", "/" and "=".
    return FormEncoding::encode(
        {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}, {QStringLiteral("refresh_token"), refreshToken}});
}

QCoro::Task<> FirebaseAuth::refresh()
{
    QPointer<FirebaseAuth> self(this);
    // Taken before the wait: a different value afterwards means the session this caller asked
    // about has been replaced, even if by one of the same user.
    const quint64 generation = m_generation;
    if (m_refreshing) {
        // The refresh under way was asked for just now: its token is as fresh as a new one.
        co_await qCoro(this, &FirebaseAuth::refreshed);
        if (!self || generation != m_generation || !m_session)
            throw AuthError(QStringLiteral("no-current-user"), QStringLiteral("signed out during the refresh"));
        // A refusal that ended the session has raised m_generation, so those who joined already
        // got "no-current-user" above. This rethrows the failures that left the session standing.
        if (m_refreshFailure)
            std::rethrow_exception(m_refreshFailure);
        co_return;
    }
    m_refreshing = true;
    // The exception is held back until the flag is cleared and the waiting callers are woken.
    // Thrown straight on, it would leave m_refreshing set, and later callers would wait for a
    // signal that does not come.
    std::exception_ptr failure;
    try {
        co_await refreshNow();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        m_refreshing = false;
        // Stored before the signal, since the woken callers read it. A null value matters as well:
        // it wipes the failure of an earlier refresh.
        m_refreshFailure = failure;
        Q_EMIT refreshed();
    }
    // Uses the local copy, which outlives this object if it was deleted during the request.
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> FirebaseAuth::refreshNow()
{
    QPointer<FirebaseAuth> self(this);
    const quint64 generation = m_generation;
    const QByteArray form = refreshForm(m_session->refreshToken);
    QJsonObject answer;
    // C++ does not allow co_await inside a catch block, so the refusal is copied out and handled
    // after it.
    std::optional<AuthError> refused;
    try {
        answer = co_await post(secureTokenUrl(), form, "application/x-www-form-urlencoded");
    } catch (const AuthError &error) {
        refused = error;
    }
    if (refused) {
        // A session the service will never refresh again is over; keeping it would only
        // make every later call fail.
        static const QStringList sessionOver{"user-disabled", "user-token-expired", "invalid-refresh-token"};
        // The generation check keeps a late refusal of an old token from ending a session that was
        // signed in meanwhile.
        if (self && generation == m_generation && sessionOver.contains(refused->code())) {
            qCWarning(lcAuth).noquote() << "the session was refused (" + refused->code() + "); signing out";
            co_await replaceSession(std::nullopt);
        }
        throw *refused;
    }
    // The answer belongs to the session whose refresh token was sent; once that one is replaced,
    // the new tokens are dropped.
    if (!self || generation != m_generation || !m_session)
        throw AuthError(QStringLiteral("no-current-user"), QStringLiteral("signed out during the refresh"));
    // This endpoint's members are spelled with underscores, unlike idToken and expiresIn in the
    // sign-in answers, and its access_token is what serves as the ID token.
    const QString idToken = requiredText(answer, "access_token");
    m_session->idToken = idToken;
    m_session->expiresAtMs = Clock::nowMs()
        + 1000 * lifetimeSeconds(answer.value(QLatin1String("expires_in")), idToken);
    const QString refreshToken = answer.value(QLatin1String("refresh_token")).toString();
    // Only a changed refresh token needs saving, since the ID token and its expiry are not part of
    // storedForm().
    if (!refreshToken.isEmpty() && refreshToken != m_session->refreshToken) {
        m_session->refreshToken = refreshToken;
        co_await m_sessions.save(storedForm());
    }
}

QCoro::Task<> FirebaseAuth::replaceSession(std::optional<Session> session)
{
    const QString previousUid = m_session ? m_session->user.uid : QString();
    m_session = std::move(session);
    ++m_generation;
    // Built before the signal goes out, because a slot may replace m_session while it runs.
    const QByteArray stored = m_session ? storedForm() : QByteArray();
    // Compared by uid, so signing the same user in again swaps the tokens without reporting a
    // change of state, and signing out twice reports once.
    if ((m_session ? m_session->user.uid : QString()) != previousUid)
        Q_EMIT authStateChanged();
    // The keychain runs its jobs in order, so the last replacement is the one kept.
    if (stored.isEmpty())
        co_await m_sessions.clear();
    else
        co_await m_sessions.save(stored);
}

QByteArray FirebaseAuth::storedForm() const
{
    // Needs m_session to hold a value, which both callers have checked. The member names must
    // match those restoreSession() reads, or a restart would find nobody signed in.
    const Session &session = *m_session;
    return QJsonDocument(QJsonObject{{"uid", session.user.uid},
                                     {"email", session.user.email},
                                     {"displayName", session.user.displayName},
                                     {"photoUrl", session.user.photoUrl},
                                     {"refreshToken", session.refreshToken}})
        .toJson(QJsonDocument::Compact);
}
