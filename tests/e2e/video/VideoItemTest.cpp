#include "playback/MpvVideoItem.h"
#include "playback/Player.h"
#include "support/TestMedia.h"

#include <QGuiApplication>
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

private Q_SLOTS:
    void initTestCase()
    {
        std::setlocale(LC_NUMERIC, "C");
        QVERIFY(m_dir.isValid());
        m_clip = makeTestClip(QDir(m_dir.path()));
        QVERIFY(!m_clip.isEmpty());
    }

    void drawsFramesAndLetsGoOfADisposedPlayer()
    {
        QQuickView view;
        view.resize(320, 240);
        auto *item = new MpvVideoItem(view.contentItem());
        item->setSize(QSizeF(320, 240));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        auto *player = new Player({QString(), {{"vo", "null"}, {"ao", "null"}}});
        item->setPlayer(player);
        // As the app does: open only once the surface has made its render context.
        QTRY_VERIFY_WITH_TIMEOUT(item->isReady(), 5000);
        player->open(QUrl::fromLocalFile(m_clip));
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 1'000'000, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(distinctColours(view.grabWindow()) > 20, 5000);  // the test picture is colourful

        player->dispose();
        QCOMPARE(item->player(), nullptr);
        delete player;
        view.grabWindow();  // one more frame with no player bound: nothing to draw, no crash
    }

private:
    QTemporaryDir m_dir;
    QString m_clip;
};

QTEST_MAIN(VideoItemTest)
#include "VideoItemTest.moc"
