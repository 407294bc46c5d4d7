// The delayed cloud write of the player settings, against a real quillora-backend.
#include "AwaitTask.h"
#include "BackendFixture.h"
#include "Installation.h"

#include "common/Clock.h"

#include <QTest>

using namespace Qt::StringLiterals;

class PlayerSettingsCloudTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackendFixture> m_backend;
    int m_accounts = 0;

    QString newAccount(const QStringList &extra)
    {
        const QString email = u"player%1@example.com"_s.arg(++m_accounts);
        m_backend->addUser(email, u"secret123"_s, extra);
        return email;
    }

    static DocumentSnapshot userDocument(Installation &client)
    {
        return awaitTask(client.stack.firestore.getDocument(u"users"_s, client.stack.auth.currentUser()->uid));
    }

    static void signIn(Installation &client, const QString &email)
    {
        awaitTask(client.service->signIn(email, u"secret123"_s));
        QTRY_VERIFY(client.service->claimsFresh());
    }

private Q_SLOTS:
    void initTestCase() { m_backend = std::make_unique<BackendFixture>(); }

    // The write waits for a pause of the write delay after the last change, then sends the
    // settings as they are then, once.
    void burstOfChangesSendsOneWrite()
    {
        Clock::Manual clock(QDateTime::currentMSecsSinceEpoch(), 0.5);
        const int delay = Clock::delayMs(PlayerSettings::CloudWriteDelayMs);
        Installation client(*m_backend, u"pc-1"_s);
        signIn(client, newAccount({u"--vip"_s}));
        const QString before = userDocument(client).updateTime;

        client.playerSettings.setSkipIntro(true);
        QTest::qWait(delay * 6 / 10);
        client.playerSettings.setAutoFullscreen(true);
        QTest::qWait(delay * 6 / 10);
        // More than the delay after the first change: the second one started it again.
        QCOMPARE(userDocument(client).updateTime, before);
        client.playerSettings.setPreferredAudioLang(u"jpn"_s);

        QTRY_VERIFY_WITH_TIMEOUT(userDocument(client).updateTime != before, 10 * delay);
        const DocumentSnapshot written = userDocument(client);
        QCOMPARE(written.fields.value("player_settings").toObject(),
                 (QJsonObject{{"skip_intro", true}, {"auto_play_next", false}, {"auto_fullscreen", true},
                              {"preferred_audio_lang", "jpn"}}));
        QTest::qWait(2 * delay);  // no second write follows
        QCOMPARE(userDocument(client).updateTime, written.updateTime);
    }

    // Nothing reaches the document past twice the write delay (shortened for the test).
    void freeAccountWritesNothing()
    {
        Clock::Manual clock(QDateTime::currentMSecsSinceEpoch(), 0.1);
        Installation client(*m_backend, u"pc-2"_s);
        signIn(client, newAccount({}));
        client.playerSettings.setAutoPlayNext(true);
        QTest::qWait(2 * Clock::delayMs(PlayerSettings::CloudWriteDelayMs));
        QVERIFY(!userDocument(client).fields.contains("player_settings"));
        QCOMPARE(client.playerSettings.autoPlayNext(), true);
    }

    void signOutWithinTheDelayDropsTheWrite()
    {
        Clock::Manual clock(QDateTime::currentMSecsSinceEpoch(), 0.1);
        const QString email = newAccount({u"--vip"_s});
        Installation client(*m_backend, u"pc-3"_s);
        signIn(client, email);
        client.playerSettings.setSkipIntro(true);
        awaitTask(client.stack.auth.signOut());
        QTest::qWait(2 * Clock::delayMs(PlayerSettings::CloudWriteDelayMs));

        signIn(client, email);
        QVERIFY(!userDocument(client).fields.contains("player_settings"));
    }

};

QTEST_GUILESS_MAIN(PlayerSettingsCloudTest)
#include "PlayerSettingsCloudTest.moc"
