/*
 * Drives LoginForm as the screen would, through submit() and switchMode(), and checks the texts
 * and signals it gives back. Each test gets a fresh backend with one user, an installation and a
 * form from init(). Field errors are there at once, but a submission that needs the network ends
 * later, so the tests wait for busy() to turn false before reading its result. The device-limit
 * test uses canned answers for two calls to control which arrives first.
 */
#include "Installation.h"

#include "CannedHttpServer.h"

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
        // The address x would fail the format rule, so the empty emailError() below shows that
        // this call was not even checked.
        m_form->submit(QStringLiteral("x"), QStringLiteral("y"), QString());  // ignored while busy
        QCOMPARE(m_form->emailError(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->busy(), 10000);
        QCOMPARE(m_form->errorLine(), QStringLiteral("Email hoặc mật khẩu không chính xác."));
        QVERIFY(!m_install->service->signedIn());

        // The empty address sets emailError() first, so its being blank afterwards is the work of
        // switchMode().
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
        // The submission goes on after the sign-in (the device record): it ends within the
        // test, before the services it waits on are torn down.
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->busy(), 10000);
        QCOMPARE(m_form->errorLine(), QString());
    }

    // A fifth device: the claims load and the refused device record race. The form follows
    // the status as the account switch does: it is gone while the account is signed in.
    void fifthDeviceRefusalReachesTheFormWhicheverComesFirst_data()
    {
        // Names the call whose answer is held back by 1.5 s, so that the other one arrives first.
        QTest::addColumn<QByteArray>("later");
        QTest::addRow("claims first") << QByteArray("/recordDeviceLogin");
        QTest::addRow("refusal first") << QByteArray("/getUserClaims");
    }

    void fifthDeviceRefusalReachesTheFormWhicheverComesFirst()
    {
        QFETCH(QByteArray, later);
        CannedHttpServer functions;
        functions.answerFor("/getUserClaims", 200, R"({"claims":{}})");
        // No other device is signed in here: the canned 429 plays the refusal.
        functions.answerFor("/recordDeviceLogin", 429,
                            R"({"error":{"status":"RESOURCE_EXHAUSTED","message":"DEVICE_LIMIT_REACHED"}})");
        functions.delay(later, 1500);
        Installation fifth(*m_backend, QStringLiteral("machine-five"), functions.baseUrl());
        std::unique_ptr<LoginForm> form;
        int formsShown = 0;
        // Keeps a form only while the status is Unauthenticated. With the claims first, reset()
        // deletes the form while its submission still waits for the device record, and the refusal
        // must then reach the next form.
        const auto follow = [&] {
            const bool signInScreen = fifth.service->status() == AuthService::AuthStatus::Unauthenticated;
            if (signInScreen && !form) {
                form = std::make_unique<LoginForm>(*fifth.service, QStringLiteral("1.0.0"));
                ++formsShown;
            } else if (!signInScreen) {
                form.reset();
            }
        };
        connect(fifth.service.get(), &AuthService::changed, this, follow);
        // The signal reports later changes only, so the current status is applied once by hand.
        follow();
        QTRY_VERIFY(form);

        form->submit(QStringLiteral("an@example.vn"), QStringLiteral("secret1"), QString());
        // The form may be null in between, hence the test before the call. Right after submit()
        // there is no user yet either; busy() keeps the wait from ending there.
        QTRY_VERIFY_WITH_TIMEOUT(!fifth.stack.auth.currentUser() && form && !form->busy(), 10000);
        // Claims first: the account becomes signed in, the first form goes and the refusal brings
        // a second, so 2. Refusal first: the status stays Unauthenticated and so does the form, so
        // 1.
        QCOMPARE(formsShown, later == "/recordDeviceLogin" ? 2 : 1);
        QCOMPARE(form->errorLine(), QStringLiteral("Tài khoản đã đăng nhập tối đa 4 thiết bị. Vui lòng liên hệ admin."));
        // Shown once: a later form starts empty.
        form.reset();
        QCOMPARE(LoginForm(*fifth.service, QStringLiteral("1.0.0")).errorLine(), QString());
    }

    void thirdRegistrationOnADeviceOpensTheLimitDialog()
    {
        QSignalSpy limit(m_form.get(), &LoginForm::deviceLimitReached);
        m_form->switchMode();
        for (const char *email : {"one@example.vn", "two@example.vn", "three@example.vn"}) {
            m_form->submit(QString::fromLatin1(email), QStringLiteral("secret1"), QStringLiteral("secret1"));
            // Wait out each registration, since a submit() made while busy is ignored.
            QTRY_VERIFY_WITH_TIMEOUT(!m_form->busy(), 10000);
        }
        // One signal over three registrations: the limit is reported through the signal and leaves
        // the error line empty.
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
