/*
 * Drives one sign-in form from field checks to the outcome of a submission. submit validates and
 * starts a coroutine, which holds the busy flag until AuthService answers and then shows an error
 * line or asks for the device-limit dialog. All changing properties share one signal, so each step
 * updates its fields first and emits once.
 */
#include "screens/account/LoginForm.h"

#include "screens/account/LoginValidation.h"
#include "services/AuthService.h"

#include <QPointer>

LoginForm::LoginForm(AuthService &auth, const QString &appVersion, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_errorLine(auth.takeSignInRefusal())  // a refusal that arrived after the last form was gone
    , m_versionText(appVersion.isEmpty() ? QString() : QStringLiteral("v") + appVersion)
{
}

void LoginForm::switchMode()
{
    m_signInMode = !m_signInMode;
    m_errorLine.clear();
    m_emailError.clear();
    m_passwordError.clear();
    m_confirmationError.clear();
    Q_EMIT changed();
}

bool LoginForm::validate(const QString &email, const QString &password, const QString &confirmation)
{
    // All fields are checked before deciding, so every message shows at once.
    m_emailError = LoginValidation::emailError(email);
    m_passwordError = LoginValidation::passwordError(password);
    m_confirmationError = m_signInMode ? QString() : LoginValidation::confirmationError(confirmation, password);
    Q_EMIT changed();
    return m_emailError.isEmpty() && m_passwordError.isEmpty() && m_confirmationError.isEmpty();
}

void LoginForm::submit(const QString &email, const QString &password, const QString &confirmation)
{
    // Busy is tested first so that a second press leaves the messages of the running submission
    // alone.
    if (m_busy || !validate(email, password, confirmation))
        return;
    runSubmission(email, password, !m_signInMode);
}

// The texts are taken by value because the coroutine outlives the references passed to submit.
QCoro::Task<> LoginForm::runSubmission(QString email, QString password, bool registering)
{
    QPointer<LoginForm> self(this);
    m_busy = true;
    m_errorLine.clear();
    Q_EMIT changed();
    const SignInOutcome outcome = co_await m_auth.submitSignInForm(email, password, registering);
    // The form may be destroyed during the wait, so no member may be touched before this check.
    if (!self)
        co_return;  // signed in: the account switch replaced the screen
    // Left in place, the refusal would be shown again by the next form's constructor.
    m_auth.takeSignInRefusal();  // this form shows it itself
    m_busy = false;
    if (outcome.kind == SignInOutcome::Kind::ErrorLine)
        m_errorLine = outcome.message;
    Q_EMIT changed();
    // Comes after busy is cleared, because deviceLimitDialogClosed does not switch modes while the
    // form is busy.
    if (outcome.kind == SignInOutcome::Kind::DeviceLimitDialog)
        Q_EMIT deviceLimitReached();
}

void LoginForm::deviceLimitDialogClosed()
{
    if (!m_signInMode && !m_busy)
        switchMode();
}
