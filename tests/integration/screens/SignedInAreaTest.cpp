#include "AwaitTask.h"
#include "Installation.h"

#include "common/Clock.h"
#include "data/DatabaseService.h"
#include "screens/shell/SignedInArea.h"
#include "sync/CatalogSync.h"
#include "sync/NewEpisodeTracker.h"
#include "sync/UserDataSync.h"

#include <QPointer>
#include <QTest>
#include <QTimeZone>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> nothingLeftToDo()
{
    co_return;
}

}

// The signed-in area against a real backend. Run with freed memory overwritten
// (MALLOC_PERTURB_), so a write into a deleted area crashes.
class SignedInAreaTest : public QObject
{
    Q_OBJECT

    // A signed-in account's database, syncs and area, as the application wires them.
    struct SignedIn
    {
        SignedIn(const BackendFixture &backend, const QString &email, const QString &machine)
            : client(backend, machine)
            , database(client.stack.home.filePath(u"data"_s), client.stack.preferences, client.stack.bridge)
            , tracker(client.stack.preferences, database)
            , catalog(client.stack.auth, client.stack.bridge, BackendEndpoint(client.stack.settings.backendBaseUrl),
                      client.stack.preferences, tracker)
            , sync(*client.service, database, catalog, tracker, client.playerSettings,
                   [](QList<ProgressRow>) { return nothingLeftToDo(); })
        {
            awaitTask(client.service->signIn(email, u"secret1"_s));
            QTRY_VERIFY(client.service->claimsFresh());
        }
        Installation client;
        DatabaseService database;
        NewEpisodeTracker tracker;
        CatalogSync catalog;
        UserDataSync sync;
    };
    std::vector<std::unique_ptr<SignedIn>> m_kept;

private Q_SLOTS:
    // Free accounts are closed out from 18:00 to midnight in UTC+7, decided on each rebuild
    // (here started by a change of the account's state); VIP accounts never are.
    void nightClosureFollowsTheHourInVietnam()
    {
        BackendFixture backend;
        backend.addUser(u"free@example.vn"_s, u"secret1"_s);
        backend.addUser(u"vip@example.vn"_s, u"secret1"_s, {u"--vip"_s});
        // Kept to the end of the run: a ready area's global-notice check may still be in
        // flight when this test returns, and it resumes inside these objects.
        auto &free = *m_kept.emplace_back(std::make_unique<SignedIn>(backend, u"free@example.vn"_s, u"machine-free"_s));
        auto &vip = *m_kept.emplace_back(std::make_unique<SignedIn>(backend, u"vip@example.vn"_s, u"machine-vip"_s));

        const auto vietnam = [](int hour, int minute, int day = 15) {
            return QDateTime(QDate(2026, 12, day), QTime(hour, minute), QTimeZone(7 * 3600));
        };
        Clock::Manual clock(vietnam(17, 59));
        SignedInArea freeArea(*free.client.service, free.sync, free.database, free.client.stack.preferences, false);
        SignedInArea vipArea(*vip.client.service, vip.sync, vip.database, vip.client.stack.preferences, false);
        QTRY_COMPARE_WITH_TIMEOUT(freeArea.state(), SignedInArea::State::Ready, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(vipArea.state(), SignedInArea::State::Ready, 10000);
        QVERIFY(!freeArea.nightClosed());

        const auto rebuildAt = [&](const QDateTime &time) {
            clock.set(time);
            Q_EMIT free.client.service->changed();
            Q_EMIT vip.client.service->changed();
        };
        rebuildAt(vietnam(18, 0));
        QVERIFY(freeArea.nightClosed());
        QVERIFY(!vipArea.nightClosed());
        rebuildAt(vietnam(23, 59));
        QVERIFY(freeArea.nightClosed());
        rebuildAt(vietnam(0, 0, 16));
        QVERIFY(!freeArea.nightClosed());
    }

    // The account switch deletes the area as soon as the account is signed out, here by a
    // refused token refresh in the middle of the area's load.
    void signOutDuringTheLoadDeletesTheArea()
    {
        BackendFixture backend;
        backend.addUser(u"leaving@example.vn"_s, u"secret1"_s);
        Installation client(backend, u"machine-area"_s);
        awaitTask(client.service->signIn(u"leaving@example.vn"_s, u"secret1"_s));
        QTRY_VERIFY(client.service->claimsFresh());
        QCOMPARE(backend.cli({u"user"_s, u"disable"_s, u"--email"_s, u"leaving@example.vn"_s}), 0);

        DatabaseService database(client.stack.home.filePath(u"data"_s), client.stack.preferences, client.stack.bridge);
        NewEpisodeTracker tracker(client.stack.preferences, database);
        CatalogSync catalog(client.stack.auth, client.stack.bridge, BackendEndpoint(client.stack.settings.backendBaseUrl),
                            client.stack.preferences, tracker);
        UserDataSync sync(*client.service, database, catalog, tracker, client.playerSettings,
                          [](QList<ProgressRow>) { return nothingLeftToDo(); });
        QPointer<SignedInArea> area =
            new SignedInArea(*client.service, sync, database, client.stack.preferences, false);
        connect(client.service.get(), &AuthService::changed, this, [&] {
            if (!client.service->signedIn())
                delete area.data();
        });
        QTRY_VERIFY_WITH_TIMEOUT(!area, 10000);
        QTest::qWait(1000);  // the load ends after the area is gone
        QVERIFY(!client.stack.auth.currentUser());
    }
};

QTEST_GUILESS_MAIN(SignedInAreaTest)
#include "SignedInAreaTest.moc"
