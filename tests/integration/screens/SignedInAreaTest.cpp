#include "AwaitTask.h"
#include "Installation.h"

#include "data/DatabaseService.h"
#include "screens/shell/SignedInArea.h"
#include "sync/CatalogSync.h"
#include "sync/NewEpisodeTracker.h"
#include "sync/UserDataSync.h"

#include <QPointer>
#include <QTest>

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

private Q_SLOTS:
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
