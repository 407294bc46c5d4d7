#include "playback/KeyFrameCache.h"
#include "playback/KeyFrameDecoder.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestMedia.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr qint64 Second = 1000000;
// A key frame's time may sit a frame or two after its nominal second (encoder delay).
constexpr qint64 KeyTolerance = 80000;

// The red level of the middle of a ramp clip's frame, ten per second of its time.
int redAtCentre(const QImage &image)
{
    return qRed(image.pixel(image.width() / 2, image.height() / 2));
}

KeyFrame solidFrame(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    return {image, 0};
}

}

// FFmpeg decoding of real generated files, and the byte-bounded cache of the frames.
class KeyFrameDecoderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A key frame every 2 s over 12 s, in both containers the engine serves.
        QVERIFY(makeRampClip(m_dir.filePath("ramp.mkv"), 12, 2));
        QVERIFY(makeRampClip(m_dir.filePath("ramp.mp4"), 12, 2));
    }

    void keyFrameAtOrBefore_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<qint64>("key");
        for (const QString file : {"ramp.mkv", "ramp.mp4"}) {
            QTest::addRow("%s: between key frames", qPrintable(file)) << file << 5 * Second + 500000 << 4 * Second;
            QTest::addRow("%s: just after a key frame", qPrintable(file)) << file << 6 * Second + 100000 << 6 * Second;
            QTest::addRow("%s: just before a key frame", qPrintable(file)) << file << 7 * Second + 900000 << 6 * Second;
            QTest::addRow("%s: start", qPrintable(file)) << file << qint64(0) << qint64(0);
            QTest::addRow("%s: before the first key frame", qPrintable(file)) << file << -3 * Second << qint64(0);
            QTest::addRow("%s: past the end", qPrintable(file)) << file << 600 * Second << 10 * Second;
        }
    }

    void keyFrameAtOrBefore()
    {
        QFETCH(QString, file);
        QFETCH(qint64, time);
        QFETCH(qint64, key);
        KeyFrameDecoder decoder(m_dir.filePath(file), {}, 160);
        const KeyFrameResult result = decoder.decode(time);
        QVERIFY2(result.ok(), qPrintable(result.message));
        QVERIFY2(qAbs(result.frame.time - key) <= KeyTolerance, qPrintable(QString::number(result.frame.time)));
        // The picture is the key frame's, not a neighbour's (20 red levels apart).
        QVERIFY2(qAbs(redAtCentre(result.frame.image) - int(key / Second) * 10) <= 6,
                 qPrintable(QString::number(redAtCentre(result.frame.image))));
        // 160 wide at the source's 16:9.
        QCOMPARE(result.frame.image.size(), QSize(160, 90));
    }

    // One open input serves many requests, backwards and forwards, and learns the index.
    void reusedAcrossRequests()
    {
        KeyFrameDecoder decoder(m_dir.filePath("ramp.mkv"), {}, 320);
        for (const qint64 time : {9 * Second, 1 * Second, 5 * Second, 11 * Second}) {
            const KeyFrameResult result = decoder.decode(time);
            QVERIFY2(result.ok(), qPrintable(result.message));
            QVERIFY(qAbs(result.frame.time - time / (2 * Second) * 2 * Second) <= KeyTolerance);
            QCOMPARE(result.frame.image.width(), 320);
        }
        const std::optional<qint64> indexed = decoder.indexedKeyFrame(7 * Second);
        QVERIFY(indexed);
        QVERIFY(qAbs(*indexed - 6 * Second) <= KeyTolerance);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        QTest::addRow("missing file") << "missing" << int(KeyFrameResult::Error::Open);
        QTest::addRow("not a media file") << "text" << int(KeyFrameResult::Error::Open);
        QTest::addRow("audio only") << "audio" << int(KeyFrameResult::Error::NoVideo);
    }

    void failures()
    {
        QFETCH(QString, kind);
        QFETCH(int, error);
        QString path = m_dir.filePath(kind);
        if (kind == "text") {
            QFile text(path);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("not a video at all\n");
        } else if (kind == "audio") {
            path = m_dir.filePath("tone.mka");
            QProcess ffmpeg;
            ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                    "sine=frequency=440:duration=2", path});
            QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        }
        KeyFrameDecoder decoder(path, {}, 160);
        const KeyFrameResult result = decoder.decode(Second);
        QCOMPARE(int(result.error), error);
        QVERIFY(!result.message.isEmpty());
    }

    // A file cut short (a download still in progress): times in the part that is there give
    // their frames; times past the cut give an error or an earlier frame, never a hang, and
    // the decoder keeps answering afterwards.
    void truncatedFile()
    {
        QFile whole(m_dir.filePath("ramp.mkv"));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        const QString cut = m_dir.filePath("cut.mkv");
        QFile part(cut);
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.write(bytes.left(bytes.size() * 2 / 5));
        part.close();

        KeyFrameDecoder decoder(cut, {}, 160);
        const KeyFrameResult late = decoder.decode(11 * Second);
        if (late.ok())
            QVERIFY(late.frame.time <= 11 * Second);
        else
            QCOMPARE(late.error, KeyFrameResult::Error::Decode);
        const KeyFrameResult early = decoder.decode(2 * Second + 500000);
        QVERIFY2(early.ok(), qPrintable(early.message));
        QVERIFY(qAbs(early.frame.time - 2 * Second) <= KeyTolerance);
    }

    // The engine refusing the request (a stale asset tag), or a connection reset in the
    // middle of the file: an error, quickly, and the request carried the player's headers.
    void httpFailures_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<int>("error");
        QTest::addRow("403")
            << QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 9\r\nConnection: close\r\n\r\nForbidden") << false
            << int(KeyFrameResult::Error::Open);
        QTest::addRow("reset before answering") << QByteArray() << true << int(KeyFrameResult::Error::Open);
    }

    void httpFailures()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, reset);
        QFETCH(int, error);
        ScriptedHttpServer server(reply, reset);
        KeyFrameDecoder decoder(server.url(), {{"X-Asset-Tag", "tag-123"}}, 160);
        QElapsedTimer clock;
        clock.start();
        const KeyFrameResult result = decoder.decode(5 * Second);
        QCOMPARE(int(result.error), error);
        QVERIFY(clock.elapsed() < KeyFrameDecoder::ReadTimeoutMs);
        QVERIFY(server.requests().contains("X-Asset-Tag: tag-123\r\n"));
    }

    // The file's first part is served, then the connection is reset: whatever was asked
    // for, an error or a frame from the part that arrived, and no hang.
    void resetInTheMiddle()
    {
        QFile whole(m_dir.filePath("ramp.mkv"));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: video/x-matroska\r\nContent-Length: "
                                 + QByteArray::number(bytes.size()) + "\r\n\r\n" + bytes.left(bytes.size() / 3);
        ScriptedHttpServer server(reply, true);
        KeyFrameDecoder decoder(server.url(), {}, 160);
        const KeyFrameResult result = decoder.decode(10 * Second);
        if (result.ok())
            QVERIFY(result.frame.time <= 10 * Second);
        else
            QVERIFY(result.error == KeyFrameResult::Error::Decode || result.error == KeyFrameResult::Error::Seek
                    || result.error == KeyFrameResult::Error::Open);
    }

    void cancelledDecoderAnswersNothing()
    {
        KeyFrameDecoder decoder(m_dir.filePath("ramp.mkv"), {}, 160);
        decoder.cancel();
        QCOMPARE(decoder.decode(Second).error, KeyFrameResult::Error::Cancelled);
    }

    // The cache bound with frames of a known size: 160 × 90 × 4 bytes = 57 600 each.
    void cacheBound_data()
    {
        QTest::addColumn<qsizetype>("bound");
        QTest::addColumn<QList<qint64>>("inserted");
        QTest::addColumn<QList<qint64>>("touched");
        QTest::addColumn<QList<qint64>>("kept");
        const qsizetype frame = 160 * 90 * 4;
        QTest::addRow("all fit") << 3 * frame << QList<qint64>{1, 2, 3} << QList<qint64>{} << QList<qint64>{1, 2, 3};
        QTest::addRow("oldest goes first") << 3 * frame << QList<qint64>{1, 2, 3, 4} << QList<qint64>{}
                                           << QList<qint64>{2, 3, 4};
        QTest::addRow("a used frame stays") << 3 * frame << QList<qint64>{1, 2, 3, 4} << QList<qint64>{1}
                                            << QList<qint64>{1, 3, 4};
        QTest::addRow("one byte short of two") << 2 * frame - 1 << QList<qint64>{1, 2} << QList<qint64>{}
                                               << QList<qint64>{2};
        QTest::addRow("same key replaced, not doubled") << 2 * frame << QList<qint64>{1, 1, 2} << QList<qint64>{}
                                                        << QList<qint64>{1, 2};
        QTest::addRow("frame larger than the bound") << frame - 1 << QList<qint64>{1} << QList<qint64>{}
                                                     << QList<qint64>{};
        // The real bound: 16 MiB holds 291 such frames.
        QList<qint64> many;
        for (qint64 key = 0; key < 400; ++key)
            many.append(key);
        QTest::addRow("16 MiB") << KeyFrameCache::DefaultByteBound << many << QList<qint64>{}
                                << QList<qint64>{109, 399};
    }

    void cacheBound()
    {
        QFETCH(qsizetype, bound);
        QFETCH(QList<qint64>, inserted);
        QFETCH(QList<qint64>, touched);
        QFETCH(QList<qint64>, kept);
        KeyFrameCache cache(bound);
        for (int i = 0; i < inserted.size(); ++i) {
            cache.insert(inserted[i], solidFrame(160, 90));
            QVERIFY(cache.bytes() <= bound);
            if (i == 2)
                for (const qint64 key : touched)
                    QVERIFY(cache.find(key));
        }
        QCOMPARE(cache.bytes(), cache.count() * 160 * 90 * 4);
        for (const qint64 key : kept)
            QVERIFY2(cache.find(key), qPrintable(QString::number(key)));
        if (bound == KeyFrameCache::DefaultByteBound) {
            QCOMPARE(cache.count(), 291);
            QVERIFY(!cache.find(108));
        } else {
            QCOMPARE(cache.count(), kept.size());
        }
        cache.clear();
        QCOMPARE(cache.bytes(), 0);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(KeyFrameDecoderTest)
#include "KeyFrameDecoderTest.moc"
