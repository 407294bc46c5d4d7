#include "Installation.h"

#include "screens/account/LoginForm.h"

#include <QSignalSpy>
#include <QTest>

// The sign-in form against a real backend: what the user sees after each submission.
class LoginFormTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<BackendFixture>();
        m_backend->addUser(QStringLiteral("an@example.vn"), QStringLiteral("secret1"));
        m_install = std::make_unique<Installation>(*m_backend, QStringLiteral("machine-login-form"));
        m_form = std::make_unique<LoginForm>(*m_install->service, QStringLiteral("1.0.0"));
    }

    void fieldRulesRunBeforeAnyRequest()
    {
        m_form->submit(QStringLiteral("not-an-address"), QStringLiteral("123"), QString());
        QVERIFY(!m_form->busy());
        QCOMPARE(m_form->emailError(), QStringLiteral("Vui lòng nhập đúng định dạng email"));
        QCOMPARE(m_form->passwordError(), QStringLiteral("Mật khẩu phải có ít nhất 6 ký tự"));
        QCOMPARE(m_form->confirmationError(), QString());  // only checked when registering
        QCOMPARE(m_form->versionText(), QStringLiteral("v1.0.0"));
    }

    void wrongPasswordShowsTheErrorLineAndSwitchingClearsIt()
    {
        m_form->submit(QStringLiteral(" an@example.vn "), QStringLiteral("wrong-password"), QString());
        QVERIFY(m_form->busy());
        m_form->submit(QStringLiteral("x"), QStringLiteral("y"), QString());  // ignored while busy
        QCOMPARE(m_form->emailError(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->busy(), 10000);
        QCOMPARE(m_form->errorLine(), QStringLiteral("Email hoặc mật khẩu không chính xác."));
        QVERIFY(!m_install->service->signedIn());

        m_form->submit(QString(), QString(), QString());
        QVERIFY(!m_form->emailError().isEmpty());
        m_form->switchMode();
        QVERIFY(!m_form->signInMode());
        QCOMPARE(m_form->errorLine(), QString());
        QCOMPARE(m_form->emailError(), QString());
        QCOMPARE(m_form->passwordError(), QString());
    }

    void rightPasswordSignsIn()
    {
        m_form->submit(QStringLiteral("an@example.vn"), QStringLiteral("secret1 "), QString());  // trailing blank trimmed
        QTRY_VERIFY_WITH_TIMEOUT(m_install->service->signedIn(), 10000);
        QCOMPARE(m_form->errorLine(), QString());
    }

    void thirdRegistrationOnADeviceOpensTheLimitDialog()
    {
        QSignalSpy limit(m_form.get(), &LoginForm::deviceLimitReached);
        m_form->switchMode();
        for (const char *email : {"one@example.vn", "two@example.vn", "three@example.vn"}) {
            m_form->submit(QString::fromLatin1(email), QStringLiteral("secret1"), QStringLiteral("secret1"));
            QTRY_VERIFY_WITH_TIMEOUT(!m_form->busy(), 10000);
        }
        QCOMPARE(limit.size(), 1);
        QCOMPARE(m_form->errorLine(), QString());
        m_form->deviceLimitDialogClosed();
        QVERIFY(m_form->signInMode());
    }

private:
    std::unique_ptr<BackendFixture> m_backend;
    std::unique_ptr<Installation> m_install;
    std::unique_ptr<LoginForm> m_form;
};

QTEST_GUILESS_MAIN(LoginFormTest)
#include "LoginFormTest.moc"
