#include "playback/SeekPreview.h"
#include "support/TestMedia.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr qint64 Second = 1000000;

// Waits for the answer to `time`; false after 10 s without one.
bool waitForAnswer(SeekPreview &preview, qint64 time)
{
    QSignalSpy answers(&preview, &SeekPreview::answered);
    return QTest::qWaitFor([&] {
        for (const QList<QVariant> &answer : answers)
            if (answer.at(0).toLongLong() == time)
                return true;
        return false;
    }, 10000);
}

}

// The preview object over its worker thread, on a real file: coalescing, frames shared
// within a key frame's span, the cache bound, and the episode changes.
class SeekPreviewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(makeRampClip(m_dir.filePath("ramp.mkv"), 20, 2));
        m_clip = QUrl::fromLocalFile(m_dir.filePath("ramp.mkv"));
    }

    // A pointer sweeping the bar asks for many times at once: only the latest pending one is
    // decoded, and the frame shown is the one of the last time asked for.
    void requestsCoalesce()
    {
        SeekPreview preview;
        preview.setSource("ep1", m_clip, {});
        QSignalSpy answers(&preview, &SeekPreview::answered);
        const int requests = 100;
        for (int i = 0; i < requests; ++i)
            preview.request(i * 18 * Second / requests);
        const qint64 last = (requests - 1) * 18 * Second / requests;
        QVERIFY(waitForAnswer(preview, last));
        QVERIFY2(answers.size() < requests / 4, qPrintable(QString::number(answers.size())));
        QVERIFY(preview.hasFrame());
        QVERIFY(qAbs(preview.frameTime() - 16 * Second) < 100000);
    }

    // Times within one key frame's span share its frame: the second is not decoded again.
    void nearbyTimesShareAFrame()
    {
        SeekPreview preview;
        preview.setSource("ep1", m_clip, {});
        preview.request(4 * Second + 200000);
        QVERIFY(waitForAnswer(preview, 4 * Second + 200000));
        preview.request(5 * Second + 700000);
        QVERIFY(waitForAnswer(preview, 5 * Second + 700000));
        QCOMPARE(preview.decodes(), 1);
        preview.request(6 * Second + 300000);
        QVERIFY(waitForAnswer(preview, 6 * Second + 300000));
        QCOMPARE(preview.decodes(), 2);
    }

    // With room for three frames, the oldest goes: asking for it again decodes it anew,
    // while the newest is still there.
    void cacheKeepsWithinItsBound()
    {
        SeekPreview preview(3 * 160 * 90 * 4);
        preview.setSource("ep1", m_clip, {});
        for (const qint64 key : {0, 2, 4, 6, 8}) {
            preview.request(key * Second + 500000);
            QVERIFY(waitForAnswer(preview, key * Second + 500000));
        }
        QCOMPARE(preview.decodes(), 5);
        preview.request(8 * Second + 900000);
        QVERIFY(waitForAnswer(preview, 8 * Second + 900000));
        QCOMPARE(preview.decodes(), 5);
        preview.request(500000);
        QVERIFY(waitForAnswer(preview, 500000));
        QCOMPARE(preview.decodes(), 6);
    }

    // Another episode forgets the frames; a reconnect of the same one (a new address) keeps
    // them; a closed player answers nothing.
    void episodeChanges()
    {
        SeekPreview preview;
        preview.setSource("ep1", m_clip, {});
        preview.request(3 * Second);
        QVERIFY(waitForAnswer(preview, 3 * Second));
        QCOMPARE(preview.decodes(), 1);

        preview.setSource("ep1", QUrl::fromLocalFile(m_dir.path() + "/./ramp.mkv"), {});
        preview.request(3 * Second + 1);
        QVERIFY(waitForAnswer(preview, 3 * Second + 1));
        QCOMPARE(preview.decodes(), 2); // a new input opens, but its frame comes from the cache...
        preview.request(3 * Second + 2);
        QVERIFY(waitForAnswer(preview, 3 * Second + 2));
        QCOMPARE(preview.decodes(), 2); // ...once the new input knows its index

        preview.setSource("ep2", m_clip, {});
        QVERIFY(!preview.hasFrame());
        preview.request(3 * Second + 3);
        QVERIFY(waitForAnswer(preview, 3 * Second + 3));
        QCOMPARE(preview.decodes(), 3);

        preview.clear();
        QSignalSpy answers(&preview, &SeekPreview::answered);
        preview.request(3 * Second);
        QTest::qWait(300);
        QCOMPARE(answers.size(), 0);
        QVERIFY(!preview.hasFrame());
    }

    // A failing source: the card keeps the time alone, and the log says so once per episode.
    void failuresLoggedOncePerEpisode()
    {
        SeekPreview preview;
        const QUrl missing = QUrl::fromLocalFile(m_dir.filePath("missing.mkv"));
        preview.setSource("ep1", missing, {});
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no preview frame for this episode"));
        QTest::failOnWarning(QRegularExpression("no preview frame"));
        for (const qint64 time : {Second, 2 * Second}) {
            preview.request(time);
            QVERIFY(waitForAnswer(preview, time));
            QVERIFY(!preview.hasFrame());
        }
        preview.setSource("ep2", missing, {});
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no preview frame for this episode"));
        preview.request(Second);
        QVERIFY(waitForAnswer(preview, Second));
    }

    // Going away while a decode runs ends the thread promptly.
    void destroyedWhileDecoding()
    {
        auto preview = std::make_unique<SeekPreview>();
        preview->setSource("ep1", m_clip, {});
        preview->request(15 * Second);
        preview.reset();
    }

private:
    QTemporaryDir m_dir;
    QUrl m_clip;
};

QTEST_GUILESS_MAIN(SeekPreviewTest)
#include "SeekPreviewTest.moc"
