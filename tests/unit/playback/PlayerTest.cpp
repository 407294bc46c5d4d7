#include "common/Clock.h"
#include "common/LogFile.h"
#include "playback/AudioSubtitleManager.h"
#include "playback/Player.h"
#include "playback/PlayerSetup.h"
#include "support/TestMedia.h"

#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <memory>

namespace {

PlayerOptions silentOptions()
{
    return {QStringLiteral("Thử nghiệm"), {{"vo", "null"}, {"ao", "null"}}};
}

QStringList ids(const MediaTrackList &tracks)
{
    QStringList out;
    for (const MediaTrack &track : tracks)
        out.append(track.id);
    return out;
}

}

// A real libmpv playing a generated clip, with video and audio output off.
class PlayerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        std::setlocale(LC_NUMERIC, "C");
        QVERIFY(m_dir.isValid());
        m_clip = makeTestClip(QDir(m_dir.path()));
        QVERIFY2(!m_clip.isEmpty(), "ffmpeg could not make the test clip");
    }

    void playsReportsTracksAndSeeks()
    {
        Player player(silentOptions());
        QSignalSpy positions(&player, &Player::positionChanged);
        player.open(QUrl::fromLocalFile(m_clip), {{"X-Asset-Tag", "tag, with comma"}});
        QTRY_COMPARE_WITH_TIMEOUT(ids(player.audioTracks()), (QStringList{"auto", "no", "1", "2"}), 5000);
        QCOMPARE(ids(player.subtitleTracks()), (QStringList{"auto", "no", "1", "2"}));
        const MediaTrack vietnamese = player.audioTracks().at(3);
        QCOMPARE(vietnamese.language, std::optional(QStringLiteral("vie")));
        QCOMPARE(vietnamese.title, std::optional(QStringLiteral("Thuyết minh")));
        QCOMPARE(vietnamese.codec, std::optional(QStringLiteral("eac3")));
        QVERIFY(!player.playing());  // paused until told to play

        player.play();
        QTRY_VERIFY(player.playing());
        QTRY_VERIFY_WITH_TIMEOUT(player.position() > 500'000, 5000);


        player.selectAudioTrack(QStringLiteral("2"));
        QTRY_COMPARE(player.currentAudioId(), QStringLiteral("2"));
        player.selectSubtitleTrack(QStringLiteral("no"));
        QTRY_COMPARE(player.currentSubtitleId(), QStringLiteral("no"));

        positions.clear();
        player.seek(4'500'000);
        QTRY_VERIFY_WITH_TIMEOUT(!positions.isEmpty() && positions.last().at(0).toLongLong() >= 4'400'000, 3000);

        player.pause();
        QTRY_VERIFY(!player.playing());
        player.setVolume(150);
        QTRY_COMPARE(player.volume(), 100.0);
        player.setSpeed(1.5);
        QTRY_COMPARE(player.speed(), 1.5);
    }

    // Position reports are paced by the clock: while it stands still only the first report
    // comes through; once it has moved past the report interval, the next one does.
    void positionReportsArePacedByTheClock()
    {
        Clock::Manual clock(QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC));
        Player player(silentOptions());
        QSignalSpy positions(&player, &Player::positionChanged);
        player.open(QUrl::fromLocalFile(m_clip));
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(player.position() > 500'000, 5000);
        const qsizetype reported = positions.size();
        QTRY_VERIFY_WITH_TIMEOUT(player.position() > 1'500'000, 5000);
        QCOMPARE(positions.size(), reported);

        clock.advance(1000);
        QTRY_VERIFY(positions.size() > reported);
        QVERIFY(positions.last().at(0).toLongLong() > 1'500'000);

        // The clock stands still again, yet a pause reports where it stopped: a paused screen
        // must not show the second before.
        QTRY_VERIFY_WITH_TIMEOUT(player.position() > positions.last().at(0).toLongLong() + 500'000, 5000);
        player.pause();
        QTRY_VERIFY_WITH_TIMEOUT(!player.playing(), 5000);
        QTRY_COMPARE(positions.last().at(0).toLongLong(), player.position());
    }

    // Skips pressed faster than libmpv seeks start from the last one's target, not from the
    // position it has not left yet: three skips of a second go three seconds on.
    void quickSeeksAddUp()
    {
        Player player(silentOptions());
        player.open(QUrl::fromLocalFile(m_clip));
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(player.position() > 500'000, 5000);
        player.pause();
        QTRY_VERIFY_WITH_TIMEOUT(!player.playing(), 5000);
        const qint64 start = player.position();
        for (int skip = 0; skip < 3; ++skip)
            player.seek(player.targetPosition() + 1'000'000);
        QCOMPARE(player.targetPosition(), start + 3'000'000);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(player.position() - (start + 3'000'000)) < 100'000, 5000);
        QTRY_COMPARE(player.targetPosition(), player.position());
    }

    void failedOpenBecomesAnErrorMessage()
    {
        Player player(silentOptions());
        QSignalSpy errors(&player, &Player::errorOccurred);
        player.open(QUrl::fromLocalFile(m_dir.filePath("missing.mkv")));
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 5000);
    }

    // A machine without a usable audio device: mpv reports it at error level, and the
    // player still plays the picture without any error for the session.
    void missingAudioDeviceIsNoStreamError()
    {
        Player player({QString(), {{"vo", "null"}, {"ao", "alsa"}, {"audio-device", "alsa/quillora-no-such-device"}}});
        QSignalSpy errors(&player, &Player::errorOccurred);
        player.open(QUrl::fromLocalFile(m_clip));
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(player.position() > 1'000'000, 5000);
        player.seek(5'900'000);  // to the end, where mpv ends the file with the audio error
        QTRY_VERIFY_WITH_TIMEOUT(!player.playing(), 5000);  // played out: kept open, paused
        QVERIFY2(errors.isEmpty(), qPrintable(errors.isEmpty() ? QString() : errors.first().at(0).toString()));
    }

    // A player bound to a video surface (output "libmpv") that opens its file before the
    // surface's render context exists fails the file: why the session waits for the surface.
    void openBeforeTheRenderContextFails()
    {
        Player player({QString(), {{"vo", "null"}, {"ao", "null"}}});
        player.setPropertyText("vo", "libmpv");
        QSignalSpy errors(&player, &Player::errorOccurred);
        player.open(QUrl::fromLocalFile(m_clip));
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 5000);
        QCOMPARE(errors.first().at(0).toString(), QStringLiteral("Failed to play the stream: something happened"));
    }

    // libmpv quotes the stream URL, run token included, when it cannot open it.
    void failedOpenLeavesNoTokenInTheLogFile()
    {
        const QString logPath = m_dir.filePath("client.log");
        QVERIFY(LogFile::install(logPath));
        Player player(silentOptions());
        QSignalSpy errors(&player, &Player::errorOccurred);
        QObject::connect(&player, &Player::errorOccurred, [](const QString &message) { qWarning() << message; });
        player.open(QUrl("https://127.0.0.1:1/stream/clips/a.mkv?token=s3cretrun0token1"));
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 5000);
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray written = log.readAll();
        QVERIFY2(written.contains("/stream/clips/a.mkv?token=***"), written.constData());
        QVERIFY(!written.contains("s3cretrun0token1"));
    }

    void disposedPlayerIsInert()
    {
        Player player(silentOptions());
        player.dispose();
        QVERIFY(player.isDisposed());
        player.open(QUrl::fromLocalFile(m_clip));
        player.play();
        player.seek(1);
        QVERIFY(!player.playing());
    }

    // The subtitle fonts reach libass, whichever way this libmpv takes them (at creation, or
    // as the track manager sets them): the subtitles' renderer loads the folder's font.
    void subtitleFontsReachTheRenderer()
    {
        QTemporaryDir fonts;
        QDirIterator systemFonts(QStringLiteral("/usr/share/fonts"), {QStringLiteral("*.ttf")}, QDir::Files,
                                 QDirIterator::Subdirectories);
        QVERIFY(systemFonts.hasNext());
        QVERIFY(QFile::copy(systemFonts.next(), fonts.filePath("quillora-subtitle-test.ttf")));
        const QString log = m_dir.filePath("fonts.log");
        PlayerOptions options = PlayerSetup::creationOptions(QStringLiteral("Thử nghiệm"), fonts.path());
        options.creationOptions.append({{"ao", "null"}, {"sid", "1"}, {"log-file", log}});
        auto player = std::make_unique<Player>(options);
        AudioSubtitleManager(*player, QStringLiteral("chi")).setFontsFolder(fonts.path());
        player->open(QUrl::fromLocalFile(m_clip));
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 500'000, 5000);
        player.reset();  // libmpv ends with it, and its log file is complete

        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArrayList lines = file.readAll().split('\n');
        const bool loaded = std::any_of(lines.cbegin(), lines.cend(), [](const QByteArray &line) {
            return line.contains("[sub/ass] Loading font file") && line.contains("/quillora-subtitle-test.ttf'");
        });
        QVERIFY(loaded);
    }

    void refusedCreationOptionThrows()
    {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, Player({QString(), {{"no-such-option", "1"}}}));
    }

private:
    QTemporaryDir m_dir;
    QString m_clip;
};

QTEST_GUILESS_MAIN(PlayerTest)
#include "PlayerTest.moc"
