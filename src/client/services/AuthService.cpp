/*
 * Keeps the sign-in state in step with the identity service and the backend. The constructor fills
 * the claims from the cache and then subscribes to sign-in reports; a report with a user starts
 * loadClaims, one without clears the state, and both emit changed(). Sign-in and registration do
 * not set the user themselves but leave that to the report. The methods are coroutines on an
 * object that may be destroyed while they wait, so they check a QPointer before touching members
 * again after a wait.
 */
#include "services/AuthService.h"

#include "common/Clock.h"
#include "platform/PreferenceKeys.h"
#include "platform/PreferencesStore.h"
#include "services/AuthError.h"
#include "services/CloudFunctionsClient.h"
#include "services/DeviceIdentity.h"
#include "services/FirebaseAuth.h"
#include "services/JsonBody.h"
#include "services/PlainError.h"
#include "services/VipCheck.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcAuthService, "quillora.authservice")

namespace {

// Shared by registerAccount, which throws it as the error text, and outcomeOf, which looks for it
// to choose the device limit dialog. Both sides must keep the same text.
const QString LimitReached = QStringLiteral("LIMIT_REACHED");

QString textOf(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

}

AuthService::AuthService(FirebaseAuth &auth, CloudFunctionsClient &functions, PreferencesStore &preferences,
                         const DeviceIdentity &device, BackendEndpoint endpoint, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_functions(functions)
    , m_preferences(preferences)
    , m_device(device)
    , m_endpoint(std::move(endpoint))
{
    // Read before subscribing, so the first report already finds the cached claims, and a failed
    // load after it does not end in AuthFailed.
    loadCachedClaims();
    m_auth.onAuthStateChanged(this, [this](const std::optional<AuthUser> &user) { onSignInReport(user); });
}

QVariantMap AuthService::claimsMap() const
{
    return m_claims ? m_claims->toVariantMap() : QVariantMap();
}

void AuthService::setViewsToday(int views)
{
    // Setting the same count again stays silent, so bindings on changed() are not evaluated for
    // nothing.
    if (views == m_viewsToday)
        return;
    m_viewsToday = views;
    Q_EMIT changed();
}

int AuthService::remainingFreeViews() const
{
    // Clamped on both sides: 9 views give 0, and a negative count still gives no more than 7.
    return std::clamp(DailyFreeViews - m_viewsToday, 0, DailyFreeViews);
}

bool AuthService::isVip()
{
    // Asking can have an effect: a lapsed expiry emits playerSettingsResetNeeded() the first time
    // it is noticed after a sign-in report.
    const VipCheck::Answer answer = VipCheck::evaluate(m_claims, Clock::now());
    if (answer == VipCheck::Answer::Lapsed)
        applyFreeDefaultsOnce();
    return answer == VipCheck::Answer::Vip;
}

QCoro::Task<> AuthService::signIn(QString email, QString password)
{
    QPointer<AuthService> self(this);
    co_await m_auth.signInWithEmailAndPassword(email, password);
    if (!self)
        co_return;
    markEverLoggedIn();
    const QJsonObject payload{{"deviceId", m_device.deviceId()}, {"deviceName", m_device.deviceName()}};
    // The refusal is carried out of the handler in a flag because co_await is not allowed inside a
    // catch block, and the sign-out below has to be awaited.
    bool deviceRefused = false;
    try {
        co_await m_functions.openCall(QStringLiteral("recordDeviceLogin"), payload, true);
    } catch (const FunctionError &error) {
        // This one code refuses the device. Other function errors leave the flag false and the
        // sign-in stands.
        deviceRefused = error.code() == u"resource-exhausted";
    } catch (const std::exception &error) {
        // The device record never blocks a sign-in.
        qCInfo(lcAuthService) << "recordDeviceLogin failed at sign-in:" << error.what();
    }
    if (!deviceRefused || !self)
        co_return;
    const QString refusal = QStringLiteral("Tài khoản đã đăng nhập tối đa 4 thiết bị. Vui lòng liên hệ admin.");
    // Set before the sign-out, whose report may bring up a new form at once.
    m_signInRefusal = refusal;
    // Signs out at the identity service directly, not through signOut() of this class; the state
    // is cleared when the report without a user arrives. The text thrown afterwards is a local
    // copy, so no member is needed after this wait.
    co_await m_auth.signOut();
    throw PlainError(refusal);
}

QCoro::Task<> AuthService::registerAccount(QString email, QString password)
{
    QPointer<AuthService> self(this);
    // Whatever fails below is reduced to a text and leaves as PlainError, including an AuthError
    // from the token sign-in, so the caller sees one exception type.
    std::optional<QString> failure;
    try {
        const QJsonObject payload{{"email", email}, {"password", password}, {"deviceId", m_device.deviceId()}};
        // Called without a sign-in, since the account does not exist yet. The answer must hold a
        // token, which then signs the new account in.
        const QJsonValue result = co_await m_functions.openCall(QStringLiteral("registerAccount"), payload, false);
        const QJsonValue token = result.toObject().value(QLatin1String("token"));
        if (!token.isString())
            throw PlainError(QStringLiteral("Đã xảy ra lỗi. Vui lòng thử lại."));
        co_await m_auth.signInWithCustomToken(token.toString());
        if (self)
            markEverLoggedIn();
    } catch (const FunctionError &error) {
        // The limit is recognised by the code or by the word in the message, and both become the
        // one text that outcomeOf knows.
        const bool limit = error.code() == u"resource-exhausted" || error.message().contains(QLatin1String("LIMIT"));
        failure = limit ? LimitReached : error.message();
    } catch (const std::exception &error) {
        const QString text = textOf(error);
        const bool limit = text.contains(QLatin1String("LIMIT")) || text.contains(QLatin1String("resource-exhausted"));
        failure = limit ? LimitReached : text;
    }
    if (failure)
        throw PlainError(*failure);
}

QCoro::Task<> AuthService::signOut()
{
    QPointer<AuthService> self(this);
    Q_EMIT playerSettingsResetNeeded();
    try {
        // Removed before the wait, so the next start does not show this account's claims even if
        // the service's sign-out fails. A failed removal is logged and does not stop the sign-out.
        m_preferences.remove(PreferenceKeys::UserClaimsCache);
    } catch (const std::exception &error) {
        qCWarning(lcAuthService) << "cannot remove the cached claims:" << error.what();
    }
    co_await m_auth.signOut();
    if (!self)
        co_return;
    // onSignInReport clears these fields too when a report without a user arrives; clearing them
    // twice does no harm.
    m_user.reset();
    m_claims.reset();
    m_viewsToday = 0;
    m_status = AuthStatus::Unauthenticated;
    Q_EMIT changed();
}

void AuthService::requestSignOut()
{
    // The service is passed as a parameter and not captured: parameters are kept in the
    // coroutine's frame, whereas the lambda object is gone once this statement ends. Nobody awaits
    // the task, so failures are caught and logged inside it.
    [](AuthService *service) -> QCoro::Task<> {
        try {
            co_await service->signOut();
        } catch (const std::exception &error) {
            qCWarning(lcAuthService) << "sign-out failed:" << error.what();
        }
    }(this);
}

QCoro::Task<> AuthService::recordDeviceLogin()
{
    QPointer<AuthService> self(this);
    markEverLoggedIn();
    const QJsonObject payload{{"deviceId", m_device.deviceId()}, {"deviceName", m_device.deviceName()}};
    QString failure;
    try {
        co_await m_functions.plainCall(QStringLiteral("recordDeviceLogin"), payload);
    } catch (const std::exception &error) {
        failure = textOf(error);
        qCInfo(lcAuthService).noquote() << "recordDeviceLogin failed at start-up:" << failure;
    }
    // plainCall reports failures as a plain text without a separate code, so a refusal has to be
    // recognised by its wording. Any other failure, such as a lost connection, leaves the user
    // signed in.
    const bool refused = failure.contains(QLatin1String("resource-exhausted"))
        || failure.contains(QStringLiteral("quá giới hạn")) || failure.contains(QStringLiteral("4 thiết bị"));
    if (!refused || !self)
        co_return;
    // Emitted before the sign-out, which changes the state the screens depend on.
    Q_EMIT errorNotice(QStringLiteral("Tài khoản đã đạt giới hạn 4 thiết bị. Vui lòng đăng nhập lại để quản lý."), 5000);
    co_await signOut();
    throw PlainError(QStringLiteral("Device Limit Reached"));
}

QCoro::Task<QJsonObject> AuthService::getProfile()
{
    // Checked first, so a call without a user fails with this message before a token is requested.
    if (!m_auth.currentUser())
        throw PlainError(QStringLiteral("Chưa đăng nhập."));
    const HttpResponse response = co_await getWithToken(QStringLiteral("getUserProfileData"));
    if (response.status != 200)
        throw PlainError(QStringLiteral("Lỗi lấy profile: %1").arg(response.status));
    const QJsonValue profile = JsonBody::decode(response.body);
    // A body that is not a JSON object is quoted in the error, cut to its first 200 bytes.
    if (!profile.isObject())
        throw PlainError(QStringLiteral("Lỗi lấy profile: ") + QString::fromUtf8(response.body.left(200)));
    co_return profile.toObject();
}

QCoro::Task<SignInOutcome> AuthService::submitSignInForm(QString email, QString password, bool registering)
{
    // Holds the exception so that the form receives failures as a SignInOutcome and need not catch
    // anything. No member is used after the wait, so no QPointer is needed.
    std::exception_ptr failure;
    try {
        if (registering)
            co_await registerAccount(email.trimmed(), password.trimmed());
        else
            co_await signIn(email.trimmed(), password.trimmed());
    } catch (...) {
        failure = std::current_exception();
    }
    co_return failure ? outcomeOf(failure) : SignInOutcome{};
}

SignInOutcome AuthService::outcomeOf(std::exception_ptr failure)
{
    // Rethrown to sort the failure by type. AuthError must come first, because it is a
    // std::exception as well and the general handler would show its raw "Firebase: Error
    // (auth/...)" text.
    try {
        std::rethrow_exception(failure);
    } catch (const AuthError &error) {
        return {SignInOutcome::Kind::ErrorLine, messageForAuthCode(error.code())};
    } catch (const std::exception &error) {
        const QString text = textOf(error);
        if (text.contains(LimitReached))
            return {SignInOutcome::Kind::DeviceLimitDialog, text};
        return {SignInOutcome::Kind::ErrorLine, text};
    }
}

QString AuthService::messageForAuthCode(const QString &code)
{
    // The first three codes share one text, so the form does not tell whether the email or the
    // password was wrong. A code not listed, such as "network-request-failed", gets the general
    // text below.
    static const QHash<QString, QString> messages{
        {"user-not-found", QStringLiteral("Email hoặc mật khẩu không chính xác.")},
        {"wrong-password", QStringLiteral("Email hoặc mật khẩu không chính xác.")},
        {"invalid-credential", QStringLiteral("Email hoặc mật khẩu không chính xác.")},
        {"invalid-email", QStringLiteral("Định dạng email không hợp lệ.")},
        {"user-disabled", QStringLiteral("Tài khoản của bạn đã bị khóa.")},
        {"too-many-requests", QStringLiteral("Quá nhiều lần thử. Vui lòng thử lại sau.")},
        {"email-already-in-use", QStringLiteral("Email này đã được sử dụng.")},
    };
    return messages.value(code, QStringLiteral("Đã xảy ra lỗi. Vui lòng thử lại."));
}

void AuthService::onSignInReport(const std::optional<AuthUser> &user)
{
    m_user = user;
    // Cleared with each report, so the free defaults can be applied once more for the new sign-in
    // state.
    m_freeDefaultsApplied = false;
    if (user) {
        // Not awaited: the load carries on by itself and emits changed() again when it ends with
        // the same user signed in.
        loadClaims(user->uid);
        // The user is known now: with claims from the cache the signed-in area need not wait
        // for the claims load.
        Q_EMIT changed();
        return;
    }
    Q_EMIT playerSettingsResetNeeded();
    m_claims.reset();
    m_status = AuthStatus::Unauthenticated;
    m_claimsFresh = false;
    m_viewsToday = 0;
    Q_EMIT changed();
}

// Claims that arrive after another user signed in (or everyone signed out) are dropped.
QCoro::Task<> AuthService::loadClaims(QString uid)
{
    QPointer<AuthService> self(this);
    // Tests `self` before m_user, since the service may be gone by the time the answer arrives.
    // Comparing the uid catches a change of user during the wait.
    const auto stillSignedIn = [&] { return self && m_user && m_user->uid == uid; };
    std::optional<QJsonObject> loaded;
    try {
        const HttpResponse response = co_await getWithToken(QStringLiteral("getUserClaims"));
        if (response.status == 200) {
            const QJsonValue claims = JsonBody::decode(response.body).toObject().value(QLatin1String("claims"));
            // Missing or null claims count as an empty object, which is a successful load of an
            // account without VIP. Any other type throws, is logged below and counts as a failed
            // load.
            if (!claims.isUndefined() && !claims.isNull() && !claims.isObject())
                throw PlainError(QStringLiteral("\"claims\" is not an object"));
            loaded = claims.toObject();
        } else {
            qCInfo(lcAuthService) << "getUserClaims answered" << response.status;
        }
    } catch (const std::exception &error) {
        qCInfo(lcAuthService) << "the claims could not be loaded:" << error.what();
    }
    if (!stillSignedIn())
        co_return;
    if (loaded) {
        m_claims = *loaded;
        m_status = AuthStatus::Authenticated;
        m_claimsFresh = true;
        try {
            // Stored for the next start; a failed write costs only the cache, as the claims are
            // already in memory.
            m_preferences.setText(PreferenceKeys::UserClaimsCache,
                                  QString::fromUtf8(QJsonDocument(*loaded).toJson(QJsonDocument::Compact)));
        } catch (const std::exception &error) {
            qCWarning(lcAuthService) << "cannot cache the claims:" << error.what();
        }
        // A lapsed VIP has had the defaults applied inside isVip(), and the flag makes the second
        // call do nothing. This line covers accounts that have no VIP to lapse.
        if (!isVip())
            applyFreeDefaultsOnce();
    } else if (!m_claims) {
        // Reached when neither the cache nor an earlier load supplied claims. With claims at hand
        // a failed load leaves them and the status as they were.
        m_status = AuthStatus::AuthFailed;
    }
    Q_EMIT changed();
}

void AuthService::loadCachedClaims()
{
    // Claims already loaded from the backend are not replaced by the older cached ones.
    if (m_claimsFresh)
        return;
    try {
        const QString cached = m_preferences.getText(PreferenceKeys::UserClaimsCache).value_or(QString());
        if (cached.isEmpty())
            return;
        const QJsonDocument decoded = QJsonDocument::fromJson(cached.toUtf8());
        if (!decoded.isObject())
            return;
        // m_claimsFresh stays false, which marks these claims as cached. The status becomes
        // Authenticated here while m_user may still be empty, so signedIn() can be false at the
        // same time.
        m_claims = decoded.object();
        m_status = AuthStatus::Authenticated;
        Q_EMIT changed();
    } catch (const std::exception &) {
        // A corrupt cache is ignored; the next load overwrites it.
    }
}

void AuthService::applyFreeDefaultsOnce()
{
    if (m_freeDefaultsApplied)
        return;
    // Set before the signal, so a directly connected slot that calls isVip() does not trigger a
    // second reset.
    m_freeDefaultsApplied = true;
    Q_EMIT playerSettingsResetNeeded();
}

void AuthService::markEverLoggedIn()
{
    // A failed write is logged and not passed on, so it cannot turn a successful sign-in into a
    // failure.
    try {
        m_preferences.setBool(PreferenceKeys::HasEverLoggedIn, true);
    } catch (const std::exception &error) {
        qCWarning(lcAuthService) << "cannot store has_ever_logged_in:" << error.what();
    }
}

QCoro::Task<HttpResponse> AuthService::getWithToken(QString functionName)
{
    // A token failure throws before any request is sent. The HTTP status is left to the callers:
    // getProfile throws unless it is 200, loadClaims logs it.
    const QString token = co_await m_auth.idToken(true);
    QNetworkRequest request = HttpExchange::request(m_endpoint.url(functionName));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    co_return co_await HttpExchange::get(request);
}
