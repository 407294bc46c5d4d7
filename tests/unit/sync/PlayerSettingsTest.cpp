// PlayerSettings without the cloud: reload, reset, setters and the cloud object's rules.
#include "sync/PlayerSettings.h"

#include "platform/PreferenceKeys.h"
#include "platform/PreferencesStore.h"
#include "services/PlainError.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Each test builds its own store and a PlayerSettings on top of it, then compares two views: the
// values held in memory and those in the store. Both are flattened to one text in the order skip
// intro, auto play next, auto fullscreen, language.
class PlayerSettingsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;

    // The counter goes up before use, giving prefs-1.json, prefs-2.json and so on. Data rows run
    // on the same test object, so they too get a new file each and never see values left by an
    // earlier row.
    PreferencesStore freshStore() { return PreferencesStore(m_dir.filePath(u"prefs-%1.json"_s.arg(++m_files))); }

    static QString text(bool flag) { return flag ? u"true"_s : u"false"_s; }

    static QString valuesOf(const PlayerSettings &settings)
    {
        return u"%1 %2 %3 %4"_s.arg(text(settings.skipIntro()), text(settings.autoPlayNext()),
                                    text(settings.autoFullscreen()), settings.preferredAudioLang());
    }

    // Absent keys read as false or "chi", the same defaults valuesOf shows after a reload. A key
    // that was never written and one holding its default therefore look alike here.
    static QString storedOf(const PreferencesStore &store)
    {
        return u"%1 %2 %3 %4"_s.arg(text(store.getBool(PreferenceKeys::SkipIntro).value_or(false)),
                                    text(store.getBool(PreferenceKeys::AutoPlayNext).value_or(false)),
                                    text(store.getBool(PreferenceKeys::AutoFullscreen).value_or(false)),
                                    store.getText(PreferenceKeys::PreferredAudioLang).value_or(u"chi"_s));
    }

private Q_SLOTS:
    void reloadUsesDefaultsForAbsentKeys()
    {
        PreferencesStore store = freshStore();
        // Written straight to the store, so the settings object can only learn of it through the
        // reload.
        store.setBool(PreferenceKeys::AutoPlayNext, true);
        PlayerSettings settings(store);
        QSignalSpy changes(&settings, &PlayerSettings::changed);
        settings.reloadPlayerSettings();
        QCOMPARE(valuesOf(settings), u"false true false chi"_s);
        // One reload announces itself once, however many values it loads.
        QCOMPARE(changes.count(), 1);
    }

    // Hand-edited or older preferences: each wrong-typed value falls back to its default,
    // the others still load, and nothing is thrown at start-up.
    void reloadIgnoresWrongTypedValues()
    {
        PreferencesStore store = freshStore();
        store.setText(PreferenceKeys::SkipIntro, u"yes"_s);
        // The only value here with the right type. It must still load although the key before it
        // and the two after it are rejected.
        store.setBool(PreferenceKeys::AutoPlayNext, true);
        store.setInt(PreferenceKeys::AutoFullscreen, 1);
        store.setBool(PreferenceKeys::PreferredAudioLang, true);
        PlayerSettings settings(store);
        // Expected warnings must be registered before the reload that logs them. Qt Test also
        // fails the test if one never arrives, so these three lines prove that each rejected key
        // is reported by name.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"settings_skip_intro.*default applies"_s));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"settings_auto_fullscreen.*default applies"_s));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"settings_preferred_audio_lang.*default applies"_s));
        settings.reloadPlayerSettings();
        QCOMPARE(valuesOf(settings), u"false true false chi"_s);
    }

    void settersStoreAndPublish()
    {
        PreferencesStore store = freshStore();
        PlayerSettings settings(store);
        QSignalSpy changes(&settings, &PlayerSettings::changed);
        settings.setSkipIntro(true);
        settings.setPreferredAudioLang(u"vie"_s);
        QCOMPARE(valuesOf(settings), u"true false false vie"_s);
        // Setters write through to the store at once; no separate save call is needed.
        QCOMPARE(storedOf(store), u"true false false vie"_s);
        // Two setter calls, two signals: changes are not gathered into one.
        QCOMPARE(changes.count(), 2);

        // A reset has to reach the store as well, or the old values would come back at the next
        // reload.
        settings.resetPlayerSettings();
        QCOMPARE(valuesOf(settings), u"false false false chi"_s);
        QCOMPARE(storedOf(store), u"false false false chi"_s);
    }

    void cloudSettings_data()
    {
        QTest::addColumn<QByteArray>("cloud");
        QTest::addColumn<QString>("values");
        QTest::addRow("all given") << QByteArray(R"({"skip_intro":true,"auto_play_next":true,"auto_fullscreen":false,
                                                    "preferred_audio_lang":"jpn"})")
                                   << u"true true false jpn"_s;
        QTest::addRow("absent members take defaults") << QByteArray(R"({"auto_fullscreen":true})")
                                                      << u"false false true chi"_s;
        QTest::addRow("empty object resets") << QByteArray("{}") << u"false false false chi"_s;
    }

    void cloudSettings()
    {
        QFETCH(QByteArray, cloud);
        QFETCH(QString, values);
        PreferencesStore store = freshStore();
        PlayerSettings settings(store);
        // Starts from values that differ from the defaults, so a member absent from the cloud
        // object shows whether it was reset or merely left alone. With {} the values go from "true
        // true false vie" to "false false false chi".
        settings.setSkipIntro(true);
        settings.setAutoPlayNext(true);
        settings.setPreferredAudioLang(u"vie"_s);
        settings.applyCloudPlayerSettings(QJsonDocument::fromJson(cloud).object());
        QCOMPARE(valuesOf(settings), values);
        QCOMPARE(storedOf(store), values);
    }

    // One wrong-typed member rejects the whole object, even when another member, such as
    // skip_intro in the second row, is well formed.
    void malformedCloudSettingsChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("cloud");
        QTest::addRow("flag as text") << QByteArray(R"({"skip_intro":"true"})");
        QTest::addRow("flag as number") << QByteArray(R"({"auto_play_next":1,"skip_intro":false})");
        QTest::addRow("language as number") << QByteArray(R"({"preferred_audio_lang":2})");
    }

    void malformedCloudSettingsChangeNothing()
    {
        QFETCH(QByteArray, cloud);
        PreferencesStore store = freshStore();
        PlayerSettings settings(store);
        // This flag is absent from all the rows, and an absent member would take its default of
        // false. Its staying true shows that nothing was applied before the exception, in memory
        // or in the store.
        settings.setAutoFullscreen(true);
        QVERIFY_THROWS_EXCEPTION(PlainError, settings.applyCloudPlayerSettings(QJsonDocument::fromJson(cloud).object()));
        QCOMPARE(valuesOf(settings), u"false false true chi"_s);
        QCOMPARE(storedOf(store), u"false false true chi"_s);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(PlayerSettingsTest)
#include "PlayerSettingsTest.moc"
