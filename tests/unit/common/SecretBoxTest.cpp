// SecretBox: the sealed text form, and contexts reused across keys and threads.
#include "common/SecretBox.h"

#include <QRegularExpression>
#include <QTest>

#include <thread>

// Both boxes are members, each with its own generated key, so all the tests run on the same two
// and contexts are used again from one test to the next.
class SecretBoxTest : public QObject
{
    Q_OBJECT

    const SecretBox m_first{SecretBox::generateKey()};
    const SecretBox m_second{SecretBox::generateKey()};

private Q_SLOTS:
    void sealedTextOpensAgain_data()
    {
        QTest::addColumn<int>("size");
        // every length of the last base64 group, and a text of many groups
        for (int size : {0, 1, 2, 3, 4, 5, 6, 3000})
            QTest::addRow("%d bytes", size) << size;
    }
    void sealedTextOpensAgain()
    {
        QFETCH(int, size);
        QByteArray plain(size, Qt::Uninitialized);
        // The step 37 is odd, so the 3000-byte text runs through all 256 byte values, zero
        // included.
        for (int i = 0; i < size; ++i)
            plain[i] = char(i * 37 + 11);
        // The length check below, for size 1: 12 + 1 + 16 = 29 bytes, 29 * 4 / 3 = 38 in whole
        // numbers, plus 1 for the unfinished group, so 39 characters after the three of "q1.".
        const QByteArray sealed = m_first.seal(plain);
        static const QRegularExpression form(QStringLiteral("^q1\\.[A-Za-z0-9_-]+$"));
        QVERIFY2(form.match(QString::fromLatin1(sealed)).hasMatch(), sealed.constData());
        // nonce, cipher text and tag, without padding
        QCOMPARE(sealed.size() - 3, (12 + size + 16) * 4 / 3 + ((12 + size + 16) % 3 ? 1 : 0));
        QCOMPARE(m_first.open(QString::fromLatin1(sealed)), std::optional<QByteArray>(plain));
        // Sealing the same text again must give another result, which a repeated nonce would not.
        QVERIFY(m_first.seal(plain) != sealed);
    }

    void eachBoxOpensOnlyItsOwnTexts()
    {
        // Alternating keys on one thread: each call must use its own box's key.
        const QString first = QString::fromLatin1(m_first.seal("first"));
        const QString second = QString::fromLatin1(m_second.seal("second"));
        // Sealed after the other box has been used, so a context still holding the second key
        // would show up in the last two checks.
        const QString firstAgain = QString::fromLatin1(m_first.seal("first again"));
        QCOMPARE(m_second.open(first), std::nullopt);
        QCOMPARE(m_first.open(second), std::nullopt);
        QCOMPARE(m_first.open(first), std::optional<QByteArray>("first"));
        QCOMPARE(m_second.open(second), std::optional<QByteArray>("second"));
        QCOMPARE(m_second.open(firstAgain), std::nullopt);
        QCOMPARE(m_first.open(firstAgain), std::optional<QByteArray>("first again"));
    }

    void textsSealedOnOtherThreadsOpenHere()
    {
        // Sized before the threads start: each one assigns its own element and the list does not
        // grow meanwhile.
        QList<QByteArray> sealed(4);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] { sealed[t] = m_first.seal(QByteArray::number(t)); });
        // The results may be read only once every writer has ended.
        for (std::thread &thread : threads)
            thread.join();
        for (int t = 0; t < 4; ++t)
            QCOMPARE(m_first.open(QString::fromLatin1(sealed[t])), std::optional<QByteArray>(QByteArray::number(t)));
    }

    void anInvalidBoxRefuses()
    {
        // A 16-byte key makes the box invalid without a throw; the error comes at seal, while open
        // answers nullopt.
        const SecretBox invalid(QByteArray(16, 'k'));
        QVERIFY(!invalid.isValid());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, invalid.seal("x"));
        // The text comes from a valid box, so its form cannot be the reason for the refusal.
        QCOMPARE(invalid.open(QString::fromLatin1(m_first.seal("x"))), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(SecretBoxTest)
#include "SecretBoxTest.moc"
