// The keychain session store against a real Secret Service (gnome-keyring on a private
// session bus, see tests/support/with-secret-service).
#include "AwaitTask.h"

#include "services/KeychainSessionStore.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

class KeychainSessionStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every step here must succeed quietly: a warning means the keychain was not used.
    void init() { QTest::failOnWarning(QRegularExpression(u".*"_s)); }

    void sessionOutlivesTheStoreThatSavedIt()
    {
        const QString service = u"Quillora-test-restart"_s;
        QVERIFY(!awaitTask(KeychainSessionStore(service).load()));

        // Bytes of any value: the session is binary.
        const QByteArray session = QByteArray("refresh\0token\xff\x01", 16);
        awaitTask(KeychainSessionStore(service).save(session));
        QCOMPARE(awaitTask(KeychainSessionStore(service).load()), session);

        awaitTask(KeychainSessionStore(service).save("newer"));
        QCOMPARE(awaitTask(KeychainSessionStore(service).load()), QByteArray("newer"));
    }

    void clearForgetsTheSession()
    {
        KeychainSessionStore store(u"Quillora-test-clear"_s);
        awaitTask(store.save("session"));
        awaitTask(store.clear());
        QVERIFY(!awaitTask(store.load()));
        awaitTask(store.clear());  // nothing left to remove: still quiet
    }

    void servicesKeepSeparateSessions()
    {
        KeychainSessionStore first(u"Quillora-test-a"_s);
        KeychainSessionStore second(u"Quillora-test-b"_s);
        awaitTask(first.save("a"));
        awaitTask(second.save("b"));
        QCOMPARE(awaitTask(first.load()), QByteArray("a"));
        QCOMPARE(awaitTask(second.load()), QByteArray("b"));
    }
};

QTEST_GUILESS_MAIN(KeychainSessionStoreTest)
#include "KeychainSessionStoreTest.moc"
