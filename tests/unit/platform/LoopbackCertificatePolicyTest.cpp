#include "platform/LoopbackCertificatePolicy.h"
#include "playback/StreamEngine.h"
#include "services/SecurityBridge.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A throw-away self-signed certificate with the given subject, made by the openssl tool.
QSslCertificate selfSigned(const QString &subject)
{
    QTemporaryDir dir;
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "1",
                   "-subj", subject, "-keyout", dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
    // The certificate file is complete only once the tool has ended, so it can't be read earlier.
    openssl.waitForFinished();
    // If the tool is absent or fails, the list is empty and a null certificate is returned, which
    // decides() checks for before asking the policy.
    const auto certificates = QSslCertificate::fromPath(dir.filePath("cert.pem"));
    return certificates.isEmpty() ? QSslCertificate() : certificates.first();
}

}

class LoopbackCertificatePolicyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decides_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("withRecord");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("accepted");
        const QString tagged = QStringLiteral("/O=Local engine/CN=") + StreamAssetTag;
        QTest::addRow("engine on 127.0.0.1") << "127.0.0.1" << true << tagged << true;
        QTest::addRow("engine on localhost") << "localhost" << true << tagged << true;
        // Here the common name is just "x", so the tag counts wherever it stands in the subject.
        QTest::addRow("tag in another subject field") << "127.0.0.1" << true
                                                      << QStringLiteral("/CN=x/OU=") + StreamAssetTag << true;
        // From here on each row breaks exactly one of the three conditions and keeps the other
        // two.
        QTest::addRow("no stream record") << "localhost" << false << tagged << false;
        QTest::addRow("remote host") << "example.com" << true << tagged << false;
        // This address is loopback too, yet it is refused: the host is matched by spelling, not by
        // address range.
        QTest::addRow("other loopback spelling") << "127.0.0.2" << true << tagged << false;
        QTest::addRow("subject without the tag") << "127.0.0.1" << true << "/CN=localhost" << false;
    }
    void decides()
    {
        QFETCH(QString, host);
        QFETCH(bool, withRecord);
        QFETCH(QString, subject);
        QFETCH(bool, accepted);
        // Declared before the engine that is built from it, so it is destroyed after the engine.
        SecurityBridge unbound;
        StreamEngine engine(unbound);
        if (withRecord)
            engine.openStreamRecord(QStringLiteral("https://127.0.0.1:40001/stream/a.mkv?token=t"));
        const QSslCertificate certificate = selfSigned(subject);
        QVERIFY(!certificate.isNull());
        QCOMPARE(LoopbackCertificatePolicy(engine).accepts(certificate, host), accepted);
    }

    void clearingTheRecordStopsAcceptance()
    {
        SecurityBridge unbound;
        StreamEngine engine(unbound);
        // Built before a record is opened, so the changing answers below prove that the policy
        // looks at the engine's state on each call and doesn't keep a copy from construction.
        const LoopbackCertificatePolicy policy(engine);
        const QSslCertificate certificate = selfSigned(QStringLiteral("/CN=") + StreamAssetTag);
        engine.openStreamRecord(QStringLiteral("https://127.0.0.1:40001/stream/a"));
        QVERIFY(policy.accepts(certificate, QStringLiteral("127.0.0.1")));
        engine.clearStreamRecord();
        QVERIFY(!policy.accepts(certificate, QStringLiteral("127.0.0.1")));
    }
};

QTEST_GUILESS_MAIN(LoopbackCertificatePolicyTest)
#include "LoopbackCertificatePolicyTest.moc"
