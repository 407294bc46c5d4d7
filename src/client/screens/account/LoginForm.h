#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AuthService;

// The sign-in and registration form: its mode, field messages, error line and busy state.
// Submissions go to AuthService; what the form shows afterwards follows its outcome.
class LoginForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created by the application")
    Q_PROPERTY(bool signInMode READ signInMode NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
    Q_PROPERTY(QString confirmationError READ confirmationError NOTIFY changed)

public:
    LoginForm(AuthService &auth, const QString &appVersion, QObject *parent = nullptr);

    bool signInMode() const { return m_signInMode; }
    bool busy() const { return m_busy; }
    QString errorLine() const { return m_errorLine; }
    QString versionText() const { return m_versionText; }
    QString emailError() const { return m_emailError; }
    QString passwordError() const { return m_passwordError; }
    QString confirmationError() const { return m_confirmationError; }

    // Flips sign-in and registration; clears the error line and the field messages.
    Q_INVOKABLE void switchMode();
    // Checks the fields; when they pass, submits in the background. Ignored while busy.
    Q_INVOKABLE void submit(const QString &email, const QString &password, const QString &confirmation);
    // After the device-limit dialog: back to sign-in unless something else happened meanwhile.
    Q_INVOKABLE void deviceLimitDialogClosed();

Q_SIGNALS:
    void changed();
    void deviceLimitReached();

private:
    QCoro::Task<> runSubmission(QString email, QString password, bool registering);
    bool validate(const QString &email, const QString &password, const QString &confirmation);

    AuthService &m_auth;
    bool m_signInMode = true;
    bool m_busy = false;
    QString m_errorLine;
    QString m_versionText;
    QString m_emailError;
    QString m_passwordError;
    QString m_confirmationError;
};
