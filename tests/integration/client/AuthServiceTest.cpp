// AuthService against a real quillora-backend: sign-in, registration, device limits,
// claims and their cache, the VIP rules on the player settings, sign-out and the profile.
#include "AwaitTask.h"
#include "BackendFixture.h"
#include "CannedHttpServer.h"
#include "ClientStack.h"
#include "Installation.h"
#include "support/RefusingPort.h"

#include "common/Clock.h"
#include "platform/PreferenceKeys.h"
#include "services/AuthService.h"
#include "services/DeviceIdentity.h"
#include "services/PlainError.h"
#include "sync/PlayerSettings.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace Qt::StringLiterals;
using Status = AuthService::AuthStatus;

namespace {

// Runs the task to its end and gives back the text of its exception, so that a failure can be
// checked with QCOMPARE. The result of a task that succeeds is dropped, and the fixed text "(no
// error)" takes its place, so an unexpected success shows up as a readable mismatch. An exception
// that does not derive from std::exception passes through to the caller.
template <typename T>
QString failureText(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return u"(no error)"_s;
}

}

// The tests share one backend, whose accounts and device records outlive each test. They therefore
// use addresses and machine names of their own: a name reused from another test would bring that
// test's device records along and could shift the limits checked here.
class AuthServiceTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackendFixture> m_backend;
    // Goes up for each account and is not reset between tests or data rows, which keeps the
    // addresses unique on the shared backend.
    int m_accounts = 0;

    QString newAccount(const QStringList &extra = {})
    {
        const QString email = u"user%1@example.com"_s.arg(++m_accounts);
        m_backend->addUser(email, u"secret123"_s, extra);
        return email;
    }

private Q_SLOTS:
    void initTestCase() { m_backend = std::make_unique<BackendFixture>(); }

    void signInLoadsFreshClaims()
    {
        const QString email = newAccount({u"--vip"_s});
        Installation client(*m_backend, u"machine-a"_s);
        // Lets start-up settle on "no user" first, so that the Authenticated status further down
        // can only come from the form.
        QTRY_COMPARE(client.service->status(), Status::Unauthenticated);

        const SignInOutcome outcome = awaitTask(client.service->submitSignInForm(email, u"secret123"_s, false));
        QCOMPARE(outcome.kind, SignInOutcome::Kind::Done);
        // The form's outcome does not promise that the status has already changed, so the status
        // is polled while the event loop runs.
        QTRY_COMPARE(client.service->status(), Status::Authenticated);
        QVERIFY(client.service->claimsFresh());
        QVERIFY(client.service->isVip());
        QCOMPARE(client.service->email(), email);
        QCOMPARE(client.stack.preferences.getBool(PreferenceKeys::HasEverLoggedIn), true);
        // Reads the cache from the preferences and not through the service, because a later start
        // has just this stored text to work from. The dereference of a missing value is ruled out
        // by the Authenticated status above, which follows the claims load.
        const QJsonObject cached =
            QJsonDocument::fromJson(client.stack.preferences.getText(PreferenceKeys::UserClaimsCache)->toUtf8()).object();
        QCOMPARE(cached.value("vip").toBool(), true);
    }

    void formShowsTheMessageForTheFailure_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addRow("wrong password") << u"wrong-password"_s << u"Email hoặc mật khẩu không chính xác."_s;
        // The length check of the form saw the spaces; the service gets the password without them.
        QTest::addRow("trailing space trimmed") << u"secret123 "_s << QString();
    }

    void formShowsTheMessageForTheFailure()
    {
        QFETCH(QString, password);
        QFETCH(QString, message);
        const QString email = newAccount();
        Installation client(*m_backend, u"machine-b"_s);
        // The address gets a leading space in both rows, so the row that succeeds also needs the
        // form to cope with the space in front.
        const SignInOutcome outcome = awaitTask(client.service->submitSignInForm(u" "_s + email, password, false));
        QCOMPARE(outcome.message, message);
        // An empty expected message stands for success. The row "wrong-password" thus expects
        // ErrorLine and nobody signed in, the row "secret123 " expects Done and a signed-in user.
        QCOMPARE(outcome.kind, message.isEmpty() ? SignInOutcome::Kind::Done : SignInOutcome::Kind::ErrorLine);
        QCOMPARE(client.service->signedIn(), message.isEmpty());
    }

    void fifthDeviceIsSignedOutWithTheFourDeviceMessage()
    {
        const QString email = newAccount();
        // Fills the four places of the account with device-1 to device-4. Each Installation goes
        // away at the end of its round without a sign-out, so its device record stays in the
        // backend.
        for (int device = 1; device <= 4; ++device) {
            Installation client(*m_backend, u"device-%1"_s.arg(device));
            QCOMPARE(awaitTask(client.service->submitSignInForm(email, u"secret123"_s, false)).kind,
                     SignInOutcome::Kind::Done);
        }
        Installation fifth(*m_backend, u"device-5"_s);
        const SignInOutcome outcome = awaitTask(fifth.service->submitSignInForm(email, u"secret123"_s, false));
        QCOMPARE(outcome.kind, SignInOutcome::Kind::ErrorLine);
        QCOMPARE(outcome.message, u"Tài khoản đã đăng nhập tối đa 4 thiết bị. Vui lòng liên hệ admin."_s);
        // The password was right, so a session may already exist when the limit is reported. The
        // refusal has to remove it from the auth layer too, not just show the message.
        QVERIFY(!fifth.stack.auth.currentUser());
        QTRY_COMPARE(fifth.service->status(), Status::Unauthenticated);

        // A device already known signs in again.
        Installation known(*m_backend, u"device-2"_s);
        // device-2 took its place in the loop above. Had the backend counted sign-ins and not
        // distinct device names, this one would be refused like device-5.
        QCOMPARE(awaitTask(known.service->submitSignInForm(email, u"secret123"_s, false)).kind, SignInOutcome::Kind::Done);
    }

    void startUpDeviceRecordAtTheLimitSignsOut()
    {
        const QString email = newAccount();
        for (int device = 1; device <= 4; ++device) {
            Installation client(*m_backend, u"startup-%1"_s.arg(device));
            awaitTask(client.service->signIn(email, u"secret123"_s));
        }
        // A session from before the limit was reached, restored on a fifth machine.
        Installation fifth(*m_backend, u"startup-5"_s);
        // Signs in below the service, so that the session exists on startup-5 although the four
        // places are taken by startup-1 to startup-4. The refusal then has to come from
        // recordDeviceLogin().
        awaitTask(fifth.stack.signIn(email, u"secret123"_s));
        // The spy has to exist before the call, since it records just the signals sent after its
        // construction.
        QSignalSpy notices(fifth.service.get(), &AuthService::errorNotice);

        // The exception carries a fixed English text for the caller, while the text for the user
        // travels separately in the errorNotice signal.
        QCOMPARE(failureText(fifth.service->recordDeviceLogin()), u"Device Limit Reached"_s);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().at(0).toString(),
                 u"Tài khoản đã đạt giới hạn 4 thiết bị. Vui lòng đăng nhập lại để quản lý."_s);
        QCOMPARE(notices.first().at(1).toInt(), 5000);
        QVERIFY(!fifth.stack.auth.currentUser());
        QCOMPARE(fifth.service->status(), Status::Unauthenticated);

        // Other failures of the record are ignored.
        Installation offline(*m_backend, u"startup-1"_s, RefusingPort::processBaseUrl());
        awaitTask(offline.stack.signIn(email, u"secret123"_s));
        awaitTask(offline.service->recordDeviceLogin());
        // A connection failure says nothing about the limit, so the user stays signed in. Treating
        // it like a refusal would sign people out whenever the network is down.
        QVERIFY(offline.stack.auth.currentUser());
    }

    void registrationSignsInUntilTheDeviceLimit()
    {
        Installation client(*m_backend, u"shared-pc"_s);
        // One device may register two accounts: new1 and new2 pass. Signing out in between does
        // not give a place back, which is why new3 is refused below from the same shared-pc.
        for (int account = 1; account <= 2; ++account) {
            const SignInOutcome outcome =
                awaitTask(client.service->submitSignInForm(u"new%1@example.com"_s.arg(account), u"secret123"_s, true));
            QCOMPARE(outcome.kind, SignInOutcome::Kind::Done);
            QCOMPARE(client.stack.auth.currentUser()->email, u"new%1@example.com"_s.arg(account));
            QCOMPARE(client.stack.preferences.getBool(PreferenceKeys::HasEverLoggedIn), true);
            awaitTask(client.service->signOut());
        }
        const SignInOutcome refused = awaitTask(client.service->submitSignInForm(u"new3@example.com"_s, u"secret123"_s, true));
        // The device limit has its own kind, apart from ErrorLine, so that the caller can tell it
        // from an ordinary refusal without reading the message.
        QCOMPARE(refused.kind, SignInOutcome::Kind::DeviceLimitDialog);
        QVERIFY(!client.stack.auth.currentUser());

        // A refusal with another reason shows the backend's own text.
        Installation other(*m_backend, u"other-pc"_s);
        // Depends on new1 from the loop above. A new device name is needed here, because shared-pc
        // has used up its registrations and would be refused for that reason before the taken
        // address could show.
        const SignInOutcome taken = awaitTask(other.service->submitSignInForm(u"new1@example.com"_s, u"secret123"_s, true));
        QCOMPARE(taken.kind, SignInOutcome::Kind::ErrorLine);
        QCOMPARE(taken.message, u"Email này đã được sử dụng."_s);
    }

    void registrationAnswered500WithoutText()
    {
        CannedHttpServer canned;
        // With an empty body there is no backend text to show, so the message has to be built from
        // the status code, giving "Server Error 500".
        canned.answer(500, {});
        Installation client(*m_backend, u"machine-c"_s, canned.baseUrl());
        const SignInOutcome outcome = awaitTask(client.service->submitSignInForm(u"x@example.com"_s, u"secret123"_s, true));
        QCOMPARE(outcome.kind, SignInOutcome::Kind::ErrorLine);
        QCOMPARE(outcome.message, u"Server Error 500"_s);
        // Checks what was sent: the arguments sit inside a "data" member, and deviceId is the name
        // given to the Installation. Comparing whole objects also catches an additional member.
        QCOMPARE(QJsonDocument::fromJson(canned.requests().first().body).object().value("data").toObject(),
                 (QJsonObject{{"email", "x@example.com"}, {"password", "secret123"}, {"deviceId", "machine-c"}}));
    }

    void restartShowsCachedClaimsThenFreshOnes()
    {
        const QString email = newAccount({u"--vip"_s, u"--expiry"_s, u"2099-12-31"_s});
        Installation client(*m_backend, u"machine-d"_s);
        awaitTask(client.service->signIn(email, u"secret123"_s));
        // The claims must have arrived before the service is destroyed, as the restart below
        // depends on the cache they leave behind.
        QTRY_VERIFY(client.service->claimsFresh());

        // Ends just the service. The stack with its session and preferences and the device
        // identity live on, which is what a restart of the program finds. The old service goes
        // first, so that two of them do not act on the same auth object.
        client.service.reset();
        auto restarted = std::make_unique<AuthService>(client.stack.auth, client.stack.functions, client.stack.preferences,
                                                       client.device, BackendEndpoint(client.stack.settings.backendBaseUrl));
        // The player settings followed the service that has just been destroyed and must be
        // pointed at the new one.
        client.playerSettings.followAccount(restarted.get());
        // The signed-in user is announced before the claims load answers, so the main frame
        // does not wait for it.
        bool userBeforeFreshClaims = false;
        // The flag latches: once a signal arrives with a user but without fresh claims, later
        // signals cannot clear it. It has to be connected before the event loop runs again, or
        // that moment could be missed.
        connect(restarted.get(), &AuthService::changed, this, [&] {
            userBeforeFreshClaims |= restarted->signedIn() && !restarted->claimsFresh();
        });
        // At once, from the cache.
        QCOMPARE(restarted->status(), Status::Authenticated);
        // No event loop has run since the new service was built, so no backend answer can have
        // been handled yet. The QTRY_VERIFY below is the first to let one in; an await placed
        // before these checks would make them unreliable.
        QVERIFY(!restarted->claimsFresh());
        QVERIFY(restarted->isVip());
        QTRY_VERIFY(restarted->claimsFresh());
        QCOMPARE(restarted->status(), Status::Authenticated);
        QVERIFY(userBeforeFreshClaims);
    }

    void offlineRestartKeepsTheCachedClass()
    {
        const QString email = newAccount({u"--vip"_s});
        Installation online(*m_backend, u"machine-e"_s);
        awaitTask(online.service->signIn(email, u"secret123"_s));
        QTRY_VERIFY(online.service->claimsFresh());

        // Same keychain and preferences, backend functions unreachable.
        Installation offline(*m_backend, u"machine-e"_s, RefusingPort::processBaseUrl());
        offline.stack.sessions = online.stack.sessions;
        offline.stack.preferences.setText(PreferenceKeys::UserClaimsCache,
                                          *online.stack.preferences.getText(PreferenceKeys::UserClaimsCache));
        // Has to follow both copies: the next check expects the status from the cache as soon as
        // the service has started, before a request could be answered.
        offline.startAuthService();
        QCOMPARE(offline.service->status(), Status::Authenticated);
        QTRY_VERIFY(offline.service->signedIn());
        // Gives the refused claims request time to come back. Without the wait the checks below
        // could pass merely because the failure had not been handled yet.
        QTest::qWait(300);
        QCOMPARE(offline.service->status(), Status::Authenticated);
        QVERIFY(!offline.service->claimsFresh());
        QVERIFY(offline.service->isVip());
    }

    void claimsFailureWithoutCacheIsAuthFailed()
    {
        const QString email = newAccount();
        Installation client(*m_backend, u"machine-f"_s, RefusingPort::processBaseUrl());
        awaitTask(client.stack.signIn(email, u"secret123"_s));
        // The counterpart of offlineRestartKeepsTheCachedClass(): the same refused request, but
        // with no cached claims to fall back on, so the status becomes AuthFailed. Sign-out must
        // still lead out of that state.
        QTRY_COMPARE(client.service->status(), Status::AuthFailed);
        awaitTask(client.service->signOut());
        QCOMPARE(client.service->status(), Status::Unauthenticated);
    }

    void freeAccountLosesItsPlayerSettingsOncePerSignIn()
    {
        // The account carries the VIP flag, but its last day lies in the past, so it must count as
        // free. The flag alone does not decide.
        const QString email = newAccount({u"--vip"_s, u"--expiry"_s, u"2020-01-31"_s});
        Installation client(*m_backend, u"machine-g"_s);
        // These four values differ from the free defaults expected below (false, false, false and
        // "chi"), so that a reset that did not happen would show.
        client.playerSettings.setSkipIntro(true);
        client.playerSettings.setAutoPlayNext(true);
        client.playerSettings.setAutoFullscreen(true);
        client.playerSettings.setPreferredAudioLang(u"jpn"_s);

        awaitTask(client.service->signIn(email, u"secret123"_s));
        QTRY_VERIFY(client.service->claimsFresh());
        QVERIFY(!client.service->isVip());
        QCOMPARE(client.playerSettings.skipIntro(), false);
        QCOMPARE(client.playerSettings.autoPlayNext(), false);
        QCOMPARE(client.playerSettings.autoFullscreen(), false);
        QCOMPARE(client.playerSettings.preferredAudioLang(), u"chi"_s);
        // The reset must reach the stored preferences as well; otherwise the next start would
        // bring "jpn" back.
        QCOMPARE(client.stack.preferences.getText(PreferenceKeys::PreferredAudioLang), u"chi"_s);

        // Once per sign-in change: a later change stays.
        client.playerSettings.setSkipIntro(true);
        QVERIFY(client.service->freeDefaultsApplied());
        QVERIFY(!client.service->isVip());
        QCOMPARE(client.playerSettings.skipIntro(), true);
    }

    // The user document's snapshot and the confirmation's answer may arrive in either order;
    // the view counts once.
    void confirmedViewCountsOnceWhateverArrivesFirst()
    {
        Installation client(*m_backend, u"machine-views"_s);
        AuthService &account = *client.service;

        account.setViewsToday(1);  // the snapshot holding the view came first
        // The expected counts fit the larger of the current count and the argument plus one. Here
        // that is max(1, 0 + 1) = 1, so nothing is added; in the next call it is max(1, 1 + 1) =
        // 2. Simply adding one each time would count the first view twice.
        account.countConfirmedView(0);
        QCOMPARE(account.viewsToday(), 1);

        account.countConfirmedView(1);  // the answer came first; the snapshot follows
        QCOMPARE(account.viewsToday(), 2);
        account.setViewsToday(2);
        QCOMPARE(account.remainingFreeViews(), 5);
    }

    // The expiry date is the last day of VIP: VIP to its end, free from the next midnight in UTC+7,
    // when the VIP-only player settings fall back to the defaults.
    void lastVipDayEndsAtMidnight()
    {
        const QString email = newAccount({u"--vip"_s, u"--expiry"_s, u"2026-12-20"_s});
        // Set up before the Installation, so that the service works with this time from its start.
        // The instant is one millisecond before the end of 20 December in UTC+7; the zone is given
        // as an offset in seconds, 7 * 3600.
        Clock::Manual clock(QDateTime(QDate(2026, 12, 20), QTime(23, 59, 59, 999), QTimeZone(7 * 3600)));
        Installation client(*m_backend, u"machine-k"_s);
        awaitTask(client.service->signIn(email, u"secret123"_s));
        QTRY_VERIFY(client.service->claimsFresh());
        client.playerSettings.setSkipIntro(true);
        client.playerSettings.setPreferredAudioLang(u"jpn"_s);
        QVERIFY(client.service->isVip());
        QCOMPARE(client.playerSettings.skipIntro(), true);

        // Moves the clock to 21 December, 00:00. No event loop runs before the checks, so the
        // change of class cannot depend on a new claims load.
        clock.advance(1);
        QVERIFY(!client.service->isVip());
        QCOMPARE(client.playerSettings.skipIntro(), false);
        QCOMPARE(client.playerSettings.preferredAudioLang(), u"chi"_s);
    }

    void signOutForgetsTheAccount()
    {
        const QString email = newAccount({u"--vip"_s});
        Installation client(*m_backend, u"machine-h"_s);
        awaitTask(client.service->signIn(email, u"secret123"_s));
        QTRY_VERIFY(client.service->claimsFresh());
        // This setting and the view count below are given values unlike the signed-out ones, so
        // that the checks can tell a cleared value from one never set.
        client.playerSettings.setAutoPlayNext(true);
        client.service->setViewsToday(3);

        awaitTask(client.service->signOut());
        QCOMPARE(client.service->status(), Status::Unauthenticated);
        QVERIFY(!client.service->signedIn());
        QVERIFY(client.service->claims() == std::nullopt);
        QCOMPARE(client.service->viewsToday(), 0);
        QCOMPARE(client.playerSettings.autoPlayNext(), false);
        // A cache left behind would let the next start show the old account as Authenticated at
        // once, as restartShowsCachedClaimsThenFreshOnes() does on purpose.
        QVERIFY(!client.stack.preferences.getText(PreferenceKeys::UserClaimsCache));
        QVERIFY(!client.stack.sessions.stored());
    }

    void profileOfTheSignedInUser()
    {
        Installation client(*m_backend, u"machine-i"_s);
        // With nobody signed in the call fails with a text for the user and does not return an
        // empty profile.
        QCOMPARE(failureText(client.service->getProfile()), u"Chưa đăng nhập."_s);
        const QString email = newAccount();
        awaitTask(client.service->signIn(email, u"secret123"_s));
        const QJsonObject profile = awaitTask(client.service->getProfile());
        // The profile of this account, not of another one or an empty object.
        QCOMPARE(profile.value("email").toString(), email);
        QCOMPARE(profile.value("uid").toString(), client.stack.auth.currentUser()->uid);
    }

    void remainingFreeViewsStayInRange()
    {
        Installation client(*m_backend, u"machine-j"_s);
        client.service->setViewsToday(9);
        // The allowance works out at seven views a day: 7 - 2 = 5 in the second check. Nine views
        // would give -2, which is held at 0.
        QCOMPARE(client.service->remainingFreeViews(), 0);
        client.service->setViewsToday(2);
        QCOMPARE(client.service->remainingFreeViews(), 5);
    }
};

// Starts the tests with a QCoreApplication, which provides the event loop that awaitTask() and the
// QTRY macros need, without a GUI. The moc file is included below because the Q_OBJECT class is
// defined in this .cpp.
QTEST_GUILESS_MAIN(AuthServiceTest)
#include "AuthServiceTest.moc"
