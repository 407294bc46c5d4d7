/*
 * Runs FontInitializer on real files in a temporary folder and checks the exact text of the
 * generated fonts.conf as well as what a run copies, deletes and records. Fixture prepares the
 * assets, the target path and the preferences store, and each call of its run method builds a new
 * initializer over them, so two calls act like two starts of the application. What carries over
 * between runs is the target folder and the version saved in the preferences. That version is
 * saved when a single asset fails, but not when no font is listed or the target can't be created.
 */
#include "platform/FontInitializer.h"
#include "platform/PreferenceKeys.h"
#include "platform/PreferencesStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates the missing parent folders first, because QFile::open doesn't. An existing file is
// overwritten, and the bytes reach the disk when the QFile is destroyed on return.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A temporary asset folder with two fonts and an image, plus the target and the store.
struct Fixture
{
    // Has to stay the first member: the initializers below use it in declaration order, and being
    // destroyed last it removes the folder after the store is gone.
    QTemporaryDir dir;
    QString assets = dir.filePath("assets-root");
    QString target = dir.filePath("data/subtitle_fonts");
    PreferencesStore preferences{dir.filePath("prefs.json")};
    // The image is listed to show that only the fonts reach the target.
    QStringList keys{"assets/fonts/Roboto-Regular.ttf", "assets/fonts/NotoSansSymbols2-Regular.ttf",
                     "assets/images/logo.png"};

    Fixture()
    {
        // Each file holds its own key as content instead of font data, which is enough because the
        // tests look at names, times and existence.
        for (const QString &key : keys)
            writeFile(QDir(assets).filePath(key), key.toUtf8());
    }

    // Reads keys at the time of the call, so a test can change the list after the fixture is
    // built.
    void run(const QString &version, const QString &packageName = QStringLiteral("quillora"))
    {
        FontInitializer(preferences, {assets, keys}, target, version, packageName).run();
    }
};

}

class FontInitializerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fontsConfIsByteExact()
    {
        // Compared byte for byte, so indentation, element order and the final newline all count.
        // The package name "my app/x" shows that a space and a slash go into the cachedir path
        // unchanged.
        const QByteArray expected =
            "<?xml version=\"1.0\"?>\n"
            "<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
            "<fontconfig>\n"
            "    <dir>.</dir>\n"
            "    <alias>\n"
            "        <family>Cambria</family>\n"
            "        <prefer><family>Roboto</family></prefer>\n"
            "    </alias>\n"
            "    <alias>\n"
            "        <family>Arial</family>\n"
            "        <prefer><family>Roboto</family></prefer>\n"
            "    </alias>\n"
            "    <alias>\n"
            "        <family>Times New Roman</family>\n"
            "        <prefer><family>Roboto</family></prefer>\n"
            "    </alias>\n"
            "    <match target=\"pattern\">\n"
            "        <edit name=\"family\" mode=\"append_last\">\n"
            "            <string>Roboto</string>\n"
            "            <string>Noto Sans Symbols2</string>\n"
            "        </edit>\n"
            "    </match>\n"
            "    <cachedir>/data/data/my app/x/cache</cachedir>\n"
            "    <config></config>\n"
            "</fontconfig>\n";
        QCOMPARE(FontInitializer::fontsConf(QStringLiteral("my app/x")), expected);
    }

    void copiesFontsOnceAndSkipsTheSameVersion()
    {
        Fixture fixture;
        fixture.run(QStringLiteral("1.0.0"));
        // QDir sorts by name without regard to case by default, which is why fonts.conf comes
        // before the Noto file. The full list also proves that logo.png wasn't copied.
        QCOMPARE(QDir(fixture.target).entryList(QDir::Files),
                 (QStringList{"fonts.conf", "NotoSansSymbols2-Regular.ttf", "Roboto-Regular.ttf"}));
        QCOMPARE(fixture.preferences.getText(PreferenceKeys::FontInitializedVersion), std::optional(QStringLiteral("1.0.0")));

        // Mark every file so that any rewrite would show.
        const QString conf = QDir(fixture.target).filePath("fonts.conf");
        // Three days back, so a rewrite shows even if both runs fall within the same second.
        const QDateTime old = QDateTime::currentDateTime().addDays(-3);
        for (const QFileInfo &info : QDir(fixture.target).entryInfoList(QDir::Files)) {
            QFile file(info.filePath());
            // setFileTime works only on an open file, and ReadWrite opens it without truncating
            // the content.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        fixture.run(QStringLiteral("1.0.0"));
        // Whole seconds are compared because a file system may keep less precise times than the
        // one that was set.
        for (const QFileInfo &info : QDir(fixture.target).entryInfoList(QDir::Files))
            QCOMPARE(info.lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
        QVERIFY(QFile::exists(conf));
    }

    void newVersionDeletesTheStaleFolder()
    {
        Fixture fixture;
        // This file isn't among the asset keys, so merely copying the fonts over the folder would
        // leave it behind. The fresh store holds no version, which counts as a change to 2.0.0.
        writeFile(QDir(fixture.target).filePath("Retired.ttf"), "old");
        fixture.run(QStringLiteral("2.0.0"));
        QVERIFY(!QFile::exists(QDir(fixture.target).filePath("Retired.ttf")));
        QVERIFY(QFile::exists(QDir(fixture.target).filePath("Roboto-Regular.ttf")));
    }

    void withoutFontAssetsNothingIsWrittenAndTheNextStartLooksAgain()
    {
        Fixture fixture;
        // The font files still exist under the asset root; only the list no longer names them, so
        // the list decides what is copied.
        fixture.keys = {"assets/images/logo.png"};
        fixture.run(QStringLiteral("1.0.0"));
        QVERIFY(!QDir(fixture.target).exists());
        // With a stored version the next run would skip its work, even if fonts had been listed by
        // then.
        QVERIFY(!fixture.preferences.getText(PreferenceKeys::FontInitializedVersion));
    }

    void oneFailingAssetDoesNotStopTheOthers()
    {
        Fixture fixture;
        // Nothing exists on disk for this key, and it is put first so that its failure comes
        // before the two good fonts are handled.
        fixture.keys.insert(0, QStringLiteral("assets/fonts/Missing.ttf"));
        fixture.run(QStringLiteral("1.0.0"), QStringLiteral("pkg name/with slash"));
        QCOMPARE(QDir(fixture.target).entryList(QDir::Files),
                 (QStringList{"fonts.conf", "NotoSansSymbols2-Regular.ttf", "Roboto-Regular.ttf"}));
        QFile conf(QDir(fixture.target).filePath("fonts.conf"));
        QVERIFY(conf.open(QIODevice::ReadOnly));
        QVERIFY(conf.readAll().contains("<cachedir>/data/data/pkg name/with slash/cache</cachedir>"));
        QCOMPARE(fixture.preferences.getText(PreferenceKeys::FontInitializedVersion), std::optional(QStringLiteral("1.0.0")));
    }

    void aCriticalFailureLeavesTheVersionUnstored()
    {
        Fixture fixture;
        // A plain file named "data" makes it impossible to create data/subtitle_fonts, and unlike
        // missing permissions it also stops a test run as root.
        writeFile(fixture.dir.filePath("data"), "a file where the data folder should be");
        fixture.run(QStringLiteral("1.0.0"));
        QVERIFY(!fixture.preferences.getText(PreferenceKeys::FontInitializedVersion));
    }
};

QTEST_GUILESS_MAIN(FontInitializerTest)
#include "FontInitializerTest.moc"
