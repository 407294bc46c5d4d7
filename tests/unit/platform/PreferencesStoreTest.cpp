/*
 * Checks that PreferencesStore keeps typed values across restarts, reports bad content and failed
 * writes as PreferencesError, and leaves a whole file behind when its process is killed. Most
 * tests reopen or prepare a file in a temporary folder and read it through a new store. For the
 * kill test the executable has a second role: main sees an environment variable and rewrites one
 * store endlessly, while the test, in the parent process, kills it and loads what is left.
 */
#include "platform/PreferenceKeys.h"
#include "platform/PreferencesStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

class PreferencesStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshStoreHasNoValues()
    {
        QTemporaryDir dir;
        const PreferencesStore store(dir.filePath("prefs.json"));
        // A value that was not stored comes back as an empty optional, which callers can tell
        // apart from a stored false, 0 or empty text.
        QVERIFY(!store.getBool(PreferenceKeys::FirstRun));
        QVERIFY(!store.getInt(PreferenceKeys::LastSyncTimestamp));
        QVERIFY(!store.getText(PreferenceKeys::DeviceId));
        QVERIFY(!QFile::exists(dir.filePath("prefs.json")));  // defaults are never written ahead
    }

    void typedValuesSurviveARestart()
    {
        QTemporaryDir dir;
        // The folder "sub" doesn't exist yet, so the store has to create it before it can write.
        const QString path = dir.filePath("sub/prefs.json");
        // Near 2^62 neighbouring doubles are 1024 apart, so a detour through a double would round
        // this to 2^62 and lose the 7.
        const qint64 big = (qint64(1) << 62) + 7;  // beyond a double's exact range
        {
            // The block destroys the first store, so the values checked afterwards can only come
            // from the file.
            PreferencesStore store(path);
            store.setBool(PreferenceKeys::FirstRun, false);
            store.setInt(PreferenceKeys::LastSyncTimestamp, big);
            store.setInt(PreferenceKeys::LastManualSyncTime, -5);
            store.setText(PreferenceKeys::PreferredAudioLang, QStringLiteral("vie ✓ Tiếng Việt"));
            store.setText(PreferenceKeys::DeviceId, QStringLiteral("gone"));
            // Set and then removed, to show that a removal reaches the file as well.
            store.remove(PreferenceKeys::DeviceId);
        }
        const PreferencesStore reopened(path);
        QCOMPARE(reopened.getBool(PreferenceKeys::FirstRun), std::optional(false));
        QCOMPARE(reopened.getInt(PreferenceKeys::LastSyncTimestamp), std::optional(big));
        QCOMPARE(reopened.getInt(PreferenceKeys::LastManualSyncTime), std::optional(qint64(-5)));
        QCOMPARE(reopened.getText(PreferenceKeys::PreferredAudioLang), std::optional(QStringLiteral("vie ✓ Tiếng Việt")));
        QVERIFY(!reopened.getText(PreferenceKeys::DeviceId));
    }

    void readingAnotherTypeFails_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("readAs");
        // The JSON is written by hand so that the stored type differs from the one asked for. No
        // conversion is accepted: the text "true" isn't a boolean, and 1.5 isn't cut down to 1.
        QTest::addRow("text read as boolean") << QByteArray(R"({"k":"true"})") << "bool";
        QTest::addRow("boolean read as integer") << QByteArray(R"({"k":true})") << "int";
        QTest::addRow("fraction read as integer") << QByteArray(R"({"k":1.5})") << "int";
        QTest::addRow("integer read as text") << QByteArray(R"({"k":5})") << "text";
        QTest::addRow("object read as text") << QByteArray(R"({"k":{}})") << "text";
    }
    void readingAnotherTypeFails()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, readAs);
        QTemporaryDir dir;
        QFile file(dir.filePath("prefs.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(stored);
        file.close();
        const PreferencesStore store(file.fileName());
        const QString key = QStringLiteral("k");
        // A value of the wrong type throws, unlike an absent key, which gives an empty optional.
        if (readAs == u"bool")
            QVERIFY_THROWS_EXCEPTION(PreferencesError, store.getBool(key));
        else if (readAs == u"int")
            QVERIFY_THROWS_EXCEPTION(PreferencesError, store.getInt(key));
        else
            QVERIFY_THROWS_EXCEPTION(PreferencesError, store.getText(key));
    }

    void malformedFileFailsToLoad()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("prefs.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Cut off in the middle of a literal. The constructor itself must throw, so no store with
        // silently lost values comes into being.
        file.write("{\"k\": tru");
        file.close();
        QVERIFY_THROWS_EXCEPTION(PreferencesError, PreferencesStore(file.fileName()));
    }

    void failedWriteIsReportedAndKeepsTheValueInMemory()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("prefs.json");
        PreferencesStore store(path);
        // Made only after the store is constructed, so that it is the write that fails and not the
        // load.
        QVERIFY(QDir().mkpath(path));  // a folder where the file should go
        QVERIFY_THROWS_EXCEPTION(PreferencesError, store.setText(QStringLiteral("a"), QStringLiteral("kept")));
        // The new value is kept in memory although setText threw, so after an error memory and
        // file may differ.
        QCOMPARE(store.getText(QStringLiteral("a")), std::optional(QStringLiteral("kept")));
    }

    void processKilledMidWriteLeavesACompleteFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("prefs.json");
        // The rounds share one path, so from the second on the writer starts by loading the file
        // its killed predecessor left.
        for (int round = 0; round < 8; ++round) {
            QProcess writer;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("PREFERENCES_WRITER_FILE"), path);
            writer.setProcessEnvironment(environment);
            // Starts this same executable; the variable set above sends its main into the writing
            // loop instead of the tests.
            writer.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(writer.waitForStarted());
            // Killed only once a first file is whole, so every round has one to check.
            QVERIFY(writer.waitForReadyRead(10000));
            // Waits from 0 to 119 ms, growing by 17 ms a round, so the kills land at different
            // points of the write cycle.
            QTest::qWait(17 * round);
            // On Unix this sends SIGKILL, which the writer can't catch, so it gets no chance to
            // finish or tidy up.
            writer.kill();
            writer.waitForFinished();
            const PreferencesStore survivor(path);  // throws when the file is torn
            const auto text = survivor.getText(QStringLiteral("payload"));
            QVERIFY(text);
            // The letter depends on when the kill came, but each write stores 20000 characters, so
            // the length holds for whichever one survived.
            QCOMPARE(text->size(), 20000);
        }
    }
};

// With PREFERENCES_WRITER_FILE set, the executable only rewrites that store until killed.
int main(int argc, char *argv[])
{
    // Needed in both roles and before anything else: the tests use applicationFilePath and the
    // event loop.
    QCoreApplication app(argc, argv);
    const QString writerFile = qEnvironmentVariable("PREFERENCES_WRITER_FILE");
    if (!writerFile.isEmpty()) {
        PreferencesStore store(writerFile);
        store.setText(QStringLiteral("payload"), QString(20000, QChar(u'a')));
        // Printed after the first setText has returned, which is the sign the parent waits for.
        // The flush matters because stdout to a pipe is buffered, and the loop below never ends to
        // empty it.
        std::fputs("written\n", stdout);
        std::fflush(stdout);
        // Cycles through the letters, "b" for i = 1, "z" for 25 and "a" again for 26, so
        // successive writes differ in content but not in length.
        for (int i = 1;; ++i)
            store.setText(QStringLiteral("payload"), QString(20000, QChar(u'a' + i % 26)));
    }
    PreferencesStoreTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "PreferencesStoreTest.moc"
