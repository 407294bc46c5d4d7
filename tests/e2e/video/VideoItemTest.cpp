#include "playback/MpvVideoItem.h"
#include "playback/Player.h"
#include "platform/RenderingBackend.h"
#include "support/TestMedia.h"
#include "support/TestTimeFactor.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <set>

namespace {

// How many distinct colours a coarse sample of the image holds.
int distinctColours(const QImage &image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 8) {
        for (int x = 0; x < image.width(); x += 8)
            colours.insert(image.pixel(x, y) & 0xF0F0F0);
    }
    return int(colours.size());
}

}

class VideoItemTest : public QObject
{
    Q_OBJECT

    // A player drawing into `item` and playing the clip past 1 s; nullptr when it does not.
    // As the app does, it opens only once the surface has made its render context.
    Player *playClipInto(MpvVideoItem *item)
    {
        auto *player = new Player({QString(), {{"vo", "null"}, {"ao", "null"}}});
        item->setPlayer(player);
        if (!QTest::qWaitFor([item] { return item->isReady(); }, 5000))
            return nullptr;
        player->open(QUrl::fromLocalFile(m_clip));
        player->play();
        if (!QTest::qWaitFor([player] { return player->position() > 1'000'000; }, 5000))
            return nullptr;
        return player;
    }

private Q_SLOTS:
    void initTestCase()
    {
        std::setlocale(LC_NUMERIC, "C");
        // As the app chooses; the test runs once for each renderer (QT_QUICK_BACKEND).
        QQuickWindow::setGraphicsApi(RenderingBackend::choose());
        QVERIFY(m_dir.isValid());
        m_clip = makeTestClip(QDir(m_dir.path()));
        QVERIFY(!m_clip.isEmpty());
    }

    void drawsFramesAndLetsGoOfADisposedPlayerOnceItsOutputCloses()
    {
        QQuickView view;
        view.resize(320, 240);
        auto *item = new MpvVideoItem(view.contentItem());
        item->setSize(QSizeF(320, 240));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.rendererInterface()->graphicsApi(), RenderingBackend::choose());

        Player *player = playClipInto(item);
        QVERIFY(player);
        QTRY_VERIFY_WITH_TIMEOUT(distinctColours(view.grabWindow()) > 20, 5000);  // the test picture is colourful

        // As a stop does: pause, then dispose. libmpv's video output may still hand over a
        // frame on its way out and wait up to 200 ms for it to be drawn; the surface keeps
        // drawing until the output is closed, so no frame waits for that, and then lets go.
        player->pause();
        player->dispose();
        QCOMPARE(item->player(), nullptr);
        delete player;
        QElapsedTimer stopwatch;
        stopwatch.start();
        view.grabWindow();
        QVERIFY2(stopwatch.elapsed() < 150 * testTimeFactor(), qPrintable(QString::number(stopwatch.elapsed()) + " ms"));
        QTRY_VERIFY_WITH_TIMEOUT(!item->handle(), 900);  // told by the output, before the 1 s limit
        view.grabWindow();  // one more frame with no player bound: nothing to draw, no crash
    }

    // Leaving a title screen: the session stops its player, then the page goes with the view
    // while libmpv may still be closing the player's output. Retired by its view, the surface
    // outlives the page until the output has closed, and the window's next frame does not
    // wait for that.
    void retiredSurfaceOutlivesItsPageUntilTheOutputCloses()
    {
        QQuickView view;
        view.resize(320, 240);
        auto *page = new QQuickItem(view.contentItem());
        auto *item = new MpvVideoItem(page);
        item->setSize(QSizeF(320, 240));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        Player *player = playClipInto(item);
        QVERIFY(player);
        QTRY_VERIFY_WITH_TIMEOUT(distinctColours(view.grabWindow()) > 20, 5000);

        player->pause();
        player->dispose();
        delete player;
        const QPointer<MpvVideoItem> surface(item);
        item->retire();
        QElapsedTimer stopwatch;
        stopwatch.start();
        delete page;
        view.grabWindow();
        QVERIFY2(stopwatch.elapsed() < 150 * testTimeFactor(), qPrintable(QString::number(stopwatch.elapsed()) + " ms"));
        QTRY_VERIFY_WITH_TIMEOUT(surface.isNull(), 2000);  // gone once the output has closed
        view.grabWindow();
    }

private:
    QTemporaryDir m_dir;
    QString m_clip;
};

QTEST_MAIN(VideoItemTest)
#include "VideoItemTest.moc"
