// The title screen's free-view count, from the user's document on a real backend, across
// the turn of the day in UTC+7.
#include "AwaitTask.h"
#include "Installation.h"

#include "common/Clock.h"
#include "data/DatabaseService.h"
#include "screens/title/TitleScreenModel.h"
#include "services/DocumentSubscription.h"

#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

class TitleScreenFreeViewsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A view confirmed just before midnight, with the screen left open: from midnight in
    // UTC+7 the count is the new day's, as the backend's daily count starts again.
    void countStartsAgainWhenTheDayTurnsOverWithTheScreenOpen()
    {
        BackendFixture backend;
        backend.addUser(u"free@example.vn"_s, u"secret1"_s);
        Installation client(backend, u"machine-views"_s);
        awaitTask(client.service->signIn(u"free@example.vn"_s, u"secret1"_s));
        QTRY_VERIFY(client.service->claimsFresh());
        DatabaseService database(client.stack.home.filePath(u"data"_s), client.stack.preferences, client.stack.bridge);

        Clock::Manual clock(QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59), QTimeZone(7 * 3600)));
        TitleScreenServices services{&database, &client.stack.bridge, client.service.get(), {}, {}, {}};
        services.subscribeUserDocument = [&client](const QString &uid, QObject *parent) {
            return new DocumentSubscription(client.stack.firestore, u"users"_s, uid, parent);
        };
        TitleScreenModel screen(services);
        screen.open(QVariantMap{{u"code"_s, u"title-1"_s}, {u"name_vi"_s, u"Phim"_s}}, {});
        QTRY_VERIFY(!screen.noticeLoading());
        client.service->countConfirmedView(client.service->viewsToday());
        QCOMPARE(screen.viewsText(), u"Lượt xem miễn phí còn lại: 6/7"_s);

        clock.set(QDateTime(QDate(2026, 12, 16), QTime(0, 0, 0, 500), QTimeZone(7 * 3600)));
        QTRY_COMPARE(screen.viewsText(), u"Lượt xem miễn phí còn lại: 7/7"_s);
        QCOMPARE(client.service->viewsToday(), 0);
    }
};

QTEST_GUILESS_MAIN(TitleScreenFreeViewsTest)
#include "TitleScreenFreeViewsTest.moc"
