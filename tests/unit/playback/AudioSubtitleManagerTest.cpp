/*
 * Checks the rules by which AudioSubtitleManager picks a default audio and subtitle track, names
 * tracks for the user and lists them in the dialogs. The functions are called statically on track
 * lists built by the track helper, so no player is needed. The lists usually start with the pseudo
 * tracks "auto" and "no", which stand beside the real ones and are treated differently for audio
 * and subtitles. In the choice tests the position of a track matters only where no rule prefers
 * another.
 */
#include "playback/AudioSubtitleManager.h"

#include <QTest>

namespace {

// The parameter order differs from the member order: language and codec come before the title
// here. track("1", "vie", {}, "Full") thus has a language and a title but no codec. The type is
// "audio" even for tracks used in the subtitle tests.
MediaTrack track(const QString &id, std::optional<QString> language = {}, std::optional<QString> codec = {},
                 std::optional<QString> title = {}, std::optional<int> channels = {})
{
    return {id, QStringLiteral("audio"), title, language, codec, channels};
}

const MediaTrack Auto = track("auto");
const MediaTrack No = track("no");

}

class AudioSubtitleManagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void audioChoice_data()
    {
        QTest::addColumn<MediaTrackList>("tracks");
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QString>("chosen");
        // Track 2 wins although a Chinese AAC track stands before it and a Vietnamese AAC track
        // after it.
        QTest::addRow("preferred EAC3 beats earlier and later AAC")
            << MediaTrackList{Auto, No, track("1", "chi", "aac"), track("2", "vie", "eac3"), track("3", "vie", "aac")}
            << "vie" << "2";
        // Both tracks are in the preferred language, so the codec decides and AAC wins from second
        // place.
        QTest::addRow("preferred AAC beats other preferred codecs")
            << MediaTrackList{Auto, No, track("1", "vie", "opus"), track("2", "vie", "aac")} << "vie" << "2";
        // Language outranks codec: Vietnamese Opus is taken before Chinese AAC.
        QTest::addRow("preferred language in any codec")
            << MediaTrackList{Auto, No, track("1", "chi", "aac"), track("2", "vie", "opus")} << "vie" << "2";
        // No track is Japanese as asked, so Chinese is tried next, and track 2 beats the
        // Vietnamese track listed first.
        QTest::addRow("missing preference falls back to Chinese")
            << MediaTrackList{Auto, No, track("1", "vie", "aac"), track("2", "chi", "aac")} << "jpn" << "2";
        QTest::addRow("then Japanese")
            << MediaTrackList{Auto, No, track("1", "eng", "aac"), track("2", "jpn", "aac")} << "vie" << "2";
        QTest::addRow("then any real track")
            << MediaTrackList{Auto, No, track("1", "eng", "aac")} << "vie" << "1";
        // With nothing real to choose, a pseudo track is still returned rather than an empty
        // result.
        QTest::addRow("only pseudo tracks: the first") << MediaTrackList{Auto, No} << "vie" << "auto";
        // "Review" contains the letters "vie", and that is enough to beat the Chinese track: the
        // title is searched for the code as a plain substring, not as a word.
        QTest::addRow("code found anywhere in the title")
            << MediaTrackList{Auto, No, track("1", "chi"), track("2", {}, {}, "Review")} << "vie" << "2";
        QTest::addRow("case-insensitive") << MediaTrackList{track("1", "CHI"), track("2", "VIE", "EAC3")} << "vie" << "2";
    }
    void audioChoice()
    {
        QFETCH(MediaTrackList, tracks);
        QFETCH(QString, preferred);
        QFETCH(QString, chosen);
        // The result is dereferenced without a check, so each row needs a non-empty list;
        // emptyListsChooseNothing covers the empty one.
        QCOMPARE(AudioSubtitleManager::chooseAudio(tracks, preferred)->id, chosen);
    }

    void subtitleChoice_data()
    {
        QTest::addColumn<MediaTrackList>("tracks");
        QTest::addColumn<QString>("chosen");
        QTest::addRow("Vietnamese by language") << MediaTrackList{Auto, No, track("1", "eng"), track("2", "vie")} << "2";
        QTest::addRow("Vietnamese by title")
            << MediaTrackList{Auto, No, track("1", {}, {}, "Vietnamese (full)")} << "1";
        // Unlike audio, subtitles don't fall back to another language while the "no" track is
        // there to turn them off.
        QTest::addRow("no Vietnamese: off") << MediaTrackList{Auto, No, track("1", "eng")} << "no";
        QTest::addRow("no 'no' track: the first") << MediaTrackList{track("1", "eng"), track("2", "chi")} << "1";
    }
    void subtitleChoice()
    {
        QFETCH(MediaTrackList, tracks);
        QFETCH(QString, chosen);
        QCOMPARE(AudioSubtitleManager::chooseSubtitle(tracks)->id, chosen);
    }

    void emptyListsChooseNothing()
    {
        QVERIFY(!AudioSubtitleManager::chooseAudio({}, QStringLiteral("vie")));
        QVERIFY(!AudioSubtitleManager::chooseSubtitle({}));
    }

    void audioNames_data()
    {
        QTest::addColumn<MediaTrack>("input");
        QTest::addColumn<QString>("name");
        // The title gives only its "5.1" here; its other text is dropped because the language has
        // a name of its own.
        QTest::addRow("language, codec and layout") << track("1", "chi", "eac3", "Mandarin 5.1") << "Tiếng Trung (EAC3, 5.1)";
        QTest::addRow("AAC without title") << track("1", "chi", "aac") << "Tiếng Trung (AAC)";
        // The channel count is used only when there is no codec tag. Opus yields none, so six
        // channels show as 5.1, while FLAC in the next row does and the count is left out.
        QTest::addRow("six channels without tags") << track("1", "jpn", "opus", {}, 6) << "Tiếng Nhật (5.1)";
        QTest::addRow("six channels with a codec tag") << track("1", "eng", "flac", {}, 6) << "Tiếng Anh (FLAC)";
        // Without a known language name the title is used, then the language code, then the id, as
        // this row and the next two show.
        QTest::addRow("unknown language keeps the title") << track("1", "kor", "mp3", "Hàn") << "Hàn";
        QTest::addRow("no title: the language") << track("1", "kor") << "kor";
        QTest::addRow("nothing: the id") << track("7") << "7";
        // The title serves twice, as the name and as the source of the layout, hence the repeated
        // 7.1.
        QTest::addRow("7.1 in the title") << track("1", {}, {}, "Surround 7.1") << "Surround 7.1 (7.1)";
    }
    void audioNames()
    {
        QFETCH(MediaTrack, input);
        QFETCH(QString, name);
        QCOMPARE(AudioSubtitleManager::audioTrackName(input), name);
    }

    void subtitleNames_data()
    {
        QTest::addColumn<MediaTrack>("input");
        QTest::addColumn<QString>("name");
        QTest::addRow("off") << No << "Tắt phụ đề";
        QTest::addRow("Vietnamese") << track("1", "vie", {}, "Full") << "Tiếng Việt";
        QTest::addRow("English") << track("1", "eng") << "Tiếng Anh";
        // The audio names translate "chi", but the subtitle names don't, so the title is shown, or
        // the bare code if there is none.
        QTest::addRow("other language keeps the title") << track("1", "chi", {}, "Trung") << "Trung";
        QTest::addRow("no title: the language") << track("1", "chi") << "chi";
        QTest::addRow("nothing: the id") << track("3") << "3";
    }
    void subtitleNames()
    {
        QFETCH(MediaTrack, input);
        QFETCH(QString, name);
        QCOMPARE(AudioSubtitleManager::subtitleTrackName(input), name);
    }

    void dialogsListTheSelectableTracks()
    {
        const MediaTrackList tracks{Auto, No, track("1"), track("2")};
        // Audio drops both pseudo tracks, while the subtitle list below keeps "no" as the entry
        // for switching subtitles off. The remaining tracks stay in their order.
        QCOMPARE(AudioSubtitleManager::audioDialogTracks(tracks), (MediaTrackList{track("1"), track("2")}));
        QCOMPARE(AudioSubtitleManager::subtitleDialogTracks(tracks), (MediaTrackList{No, track("1"), track("2")}));
    }
};

QTEST_GUILESS_MAIN(AudioSubtitleManagerTest)
#include "AudioSubtitleManagerTest.moc"
