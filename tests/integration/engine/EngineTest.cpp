/*
 * Runs a real engine process and talks to it over HTTPS, checking what it serves, what it refuses,
 * how it copes with a failing origin and how it ends. initTestCase builds a temporary storage
 * tree, starts an HTTP origin over that tree and one shared engine. Tests that read files pick a
 * storage with useStorage, fetch through get or HttpsExchange, and compare the replies with the
 * copies held in m_episode and m_clip. The shared engine keeps the storage it last accepted, so a
 * test must not rely on what an earlier one chose. Tests about starting and ending run their own
 * EngineProcess and leave the shared one alone.
 */
#include "EngineProcess.h"
#include "HttpsExchange.h"
#include "TestOrigin.h"

#include "common/RandomToken.h"
#include "common/SecretBox.h"
#include "support/OpenSockets.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QSslKey>
#include <QSslSocket>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <thread>

using HttpsExchange::Headers;

namespace {

// The folder the engine is told to serve, directly below the storage root. One ".." from here
// therefore reaches the root, where a copy of the secret file lies.
const QByteArray FolderId = "show-42";
const QByteArray EpisodePath = "Season 1/Tập 01.mkv";
// EpisodePath as it goes into a request: the space becomes %20 and the one accented letter its
// three UTF-8 bytes E1 BA AD. The two constants must be changed together, since the file is
// written under one name and asked for under the other.
const QByteArray EncodedEpisodePath = "Season%201/T%E1%BA%ADp%2001.mkv";
// Content of files that lie outside the served folder. Finding this text in a reply body means
// that a request got out of the folder.
const QByteArray Secret = "SECRET-OUTSIDE-THE-FOLDER";

// Random content makes a slice taken from a wrong offset differ from the expected one, which a
// repeating pattern could hide.
QByteArray randomBytes(int size)
{
    return RandomToken::bytes(size);
}

// Replaces a file that already exists. The data is flushed when `file` goes out of scope, so it
// can be read as soon as this returns. A failed check returns from this helper only: the test is
// marked as failed, but the caller carries on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// The headers of a request with the right asset tag. An empty `range` leaves the Range header out
// altogether instead of sending an empty one, so the request asks for the whole file.
Headers streamHeaders(const QByteArray &range = {})
{
    Headers headers{{"X-Asset-Tag", EngineProcess::AssetTag}};
    if (!range.isEmpty())
        headers.append({"Range", range});
    return headers;
}

// Folders are searched but not listed, so a tree of empty folders gives an empty list. Hidden and
// system entries are included, because a leftover cache file with a dot name would otherwise go
// unnoticed.
QStringList regularFilesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// A clean end within `milliseconds`: exit code 0, the port closed, the disk cache below
// `temp` removed.
void verifyEndedCleanly(EngineProcess &engine, const QTemporaryDir &temp, int milliseconds)
{
    // The wait comes first because the exit status and code mean something only once the process
    // has ended. The status is then checked before the code, as a crashed process has no
    // meaningful code.
    QVERIFY(engine.process().waitForFinished(milliseconds));
    QCOMPARE(engine.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(engine.process().exitCode(), 0);
    QVERIFY(!engine.isPortOpen());
    QVERIFY(!QFileInfo::exists(temp.filePath("RcloneCache")));
}

}

// Qt Test runs the private slots in the order they are declared, with initTestCase first,
// cleanupTestCase last and each _data slot before its test. The tests share m_engine, m_origin and
// the files below m_root, so whatever one of them changes there is seen by those after it.
class EngineTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void certificateCarriesAssetTag();
    void reads_data();
    void reads();
    void headAnswersWithoutBody();
    void keepAliveServesSeveralRequests();
    void symlinkInsideFolderIsServed();
    void concurrentRangeReads_data();
    void concurrentRangeReads();
    void refusesWrongCredentials_data();
    void refusesWrongCredentials();
    void refusesPathEscapes_data();
    void refusesPathEscapes();
    void refusesBadPlayRequests_data();
    void refusesBadPlayRequests();
    void refusalsComeBeforeTheRange_data();
    void refusalsComeBeforeTheRange();
    void waitingConnectionsDoNotDelayOthers_data();
    void waitingConnectionsDoNotDelayOthers();
    void silentConnectionIsClosedSoon();
    void originDropIsRetried();
    void originFailureAbortsResponse();
    void originGoneIsBadGateway();
    void badStartConfigurationExits_data();
    void badStartConfigurationExits();
    void configFileMustBePrivate();
    void sigtermEndsAtOnceAndRemovesCache();
    void sigkillLeavesNothingBehind();
    void closedStandardInputEndsTheEngine();
    void endRequestedWhileStarting();
    void killedParentLeavesNoEngineBehind();
    // Kept as the last test, so that the shared engine's log is looked at after the other tests
    // have sent it their tokens, credentials and refused requests.
    void logsCarryNoSecrets();

private:
    QJsonObject localCredentials() const;
    QJsonObject originCredentials() const;
    void useStorage(const QByteArray &kind);
    HttpReply get(const QByteArray &encodedPath, const QByteArray &range = {});

    QTemporaryDir m_dir;
    QString m_root; // storage root; the served folder is m_root/FolderId
    // Copies of the two served media files, kept to compare replies with. They must stay equal to
    // the files on disk, so tests that need other content write files of their own.
    QByteArray m_episode;
    QByteArray m_clip;
    std::unique_ptr<EngineProcess> m_engine;
    std::unique_ptr<TestOrigin> m_origin;
    // Made once per run and used on both sides: the origin is built with it, and originCredentials
    // sends the same value to the engine.
    const std::string m_accessKey = RandomToken::urlSafe(24).toStdString();
};

QJsonObject EngineTest::localCredentials() const
{
    return {{"type", "local"}, {"root", m_root}};
}

// Needs m_origin, so it can be called only after initTestCase has created it.
QJsonObject EngineTest::originCredentials() const
{
    return {{"type", "http"}, {"base_url", m_origin->baseUrl()}, {"access_key", QString::fromStdString(m_accessKey)}};
}

// Switches the shared engine to one of the two storages. Both hold the same files, as the origin
// is given m_root too, so a test can expect the same bytes from either. Whatever is not "local"
// selects the origin, so a misspelt kind in a data row would silently test HTTP.
void EngineTest::useStorage(const QByteArray &kind)
{
    QCOMPARE(m_engine->play(kind == "local" ? localCredentials() : originCredentials(), FolderId), 200);
}

// One GET to the shared engine with the right asset tag. The path has to be percent-encoded by the
// caller, as in EncodedEpisodePath; an empty range asks for the whole file.
HttpReply EngineTest::get(const QByteArray &encodedPath, const QByteArray &range)
{
    return HttpsExchange::send(m_engine->port(),
                               HttpsExchange::request("GET", m_engine->streamTarget(encodedPath), streamHeaders(range)));
}

// If a check fails here, Qt Test runs none of the tests, so they can take the files, the origin
// and the running engine for granted.
void EngineTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFile::exists(EngineProcess::executable()), "quillora-engine is not built");
    m_root = m_dir.filePath("storage");
    const QString folder = m_root + '/' + FolderId;
    QVERIFY(QDir().mkpath(folder + "/Season 1"));
    m_episode = randomBytes(3 * 1024 * 1024 + 12345); // several origin chunks, a short last one
    m_clip = randomBytes(70000);
    writeFile(folder + '/' + QString::fromUtf8(EpisodePath), m_episode);
    writeFile(folder + "/clip.mp4", m_clip);
    // One secret lies one level above the served folder, where a single ".." leads, and one lies
    // in the temporary folder itself, which the absolute path rows aim at.
    writeFile(m_root + "/secret.txt", Secret);
    writeFile(m_dir.filePath("secret.txt"), Secret);
    // Two links that leave the served folder, one to a file and one to the whole storage root, and
    // one that stays inside. The last has a relative target, which is resolved from the folder
    // holding the link. Together they show that the engine judges where a link leads and does not
    // refuse links as such.
    QVERIFY(QFile::link(m_root + "/secret.txt", folder + "/escape-link.mkv"));
    QVERIFY(QFile::link(m_root, folder + "/escape-dir"));
    QVERIFY(QFile::link("clip.mp4", folder + "/inside-link.mp4"));

    m_origin = std::make_unique<TestOrigin>(m_root, m_accessKey);
    QVERIFY(m_origin->port() > 0);
    m_engine = std::make_unique<EngineProcess>();
    QVERIFY2(m_engine->start(), m_engine->standardError().constData());
    useStorage("local");
}

void EngineTest::cleanupTestCase()
{
    // The engine goes first, so the origin it may be reading from is still there while it ends.
    // Left to the destructors the order would be the reverse, because m_origin is declared after
    // m_engine.
    m_engine.reset();
    m_origin.reset();
}

void EngineTest::certificateCarriesAssetTag()
{
    // A single byte is enough, since only the certificate shown in the handshake matters here.
    const HttpReply reply = get(EncodedEpisodePath, "bytes=0-0");
    QVERIFY(!reply.certificate.isNull());
    QCOMPARE(reply.certificate.subjectInfo(QSslCertificate::CommonName), QStringList{EngineProcess::AssetTag});
    QCOMPARE(reply.certificate.subjectInfo(QSslCertificate::Organization), QStringList{EngineProcess::AssetTag});

    EngineProcess second;
    QVERIFY(second.start());
    // The status of this reply is not checked: a request without token or tag still completes the
    // handshake, and that yields the certificate.
    const HttpReply other = HttpsExchange::send(second.port(), HttpsExchange::request("GET", "/", {}));
    QVERIFY(!other.certificate.isNull());
    // Compares the keys and not the certificates, because two certificates can differ in other
    // fields and still share one key.
    QVERIFY2(other.certificate.publicKey().toDer() != reply.certificate.publicKey().toDer(),
             "every run must have a fresh key");
}

void EngineTest::reads_data()
{
    QTest::addColumn<QByteArray>("storage");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("first"); // expected slice of the episode
    QTest::addColumn<qint64>("length");

    // Has to equal the size of m_episode as made in initTestCase, 3158073 bytes. Expected offsets
    // and lengths below are worked out from it.
    const qint64 size = 3 * 1024 * 1024 + 12345;
    const qint64 chunk = 1024 * 1024;
    for (const QByteArray storage : {"local", "http"}) {
        // The return type is spelled out because a lambda would otherwise deduce a plain value,
        // while the row has to be filled through the reference that addRow returns. The storage is
        // part of the row name, so the same case has a distinct name for each storage.
        const auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", storage.constData(), name); };
        row("whole file") << storage << QByteArray() << 200 << 0ll << size;
        row("first byte") << storage << QByteArray("bytes=0-0") << 206 << 0ll << 1ll;
        row("middle") << storage << QByteArray("bytes=1000-1999") << 206 << 1000ll << 1000ll;
        // Asks for bytes 1048566 to 1048585, ten on each side of the 1 MiB border, so the reply
        // has to be joined from two chunks without a gap or a repeat.
        row("across a chunk border") << storage << QByteArray("bytes=" + QByteArray::number(chunk - 10) + "-" + QByteArray::number(chunk + 9)) << 206 << chunk - 10 << 20ll;
        row("open-ended") << storage << QByteArray("bytes=2500000-") << 206 << 2500000ll << size - 2500000;
        row("suffix") << storage << QByteArray("bytes=-500") << 206 << size - 500 << 500ll;
        // A suffix longer than the file is cut down to the file. The body is then the whole file,
        // but the status stays 206 because the range was honoured.
        row("suffix longer than file") << storage << QByteArray("bytes=-99999999") << 206 << 0ll << size;
        // An end past the file is cut to the last byte: 3158063-99999999 gives the final 10 bytes,
        // not an error.
        row("last byte past the end") << storage << QByteArray("bytes=" + QByteArray::number(size - 10) + "-99999999") << 206 << size - 10 << 10ll;
        row("last byte exactly") << storage << QByteArray("bytes=" + QByteArray::number(size - 1) + "-") << 206 << size - 1 << 1ll;
        // Offsets count from zero, so the last valid start is 3158072 and a start equal to the
        // size already lies outside. The two zeros in the 416 rows are fillers, as reads() returns
        // before it uses them.
        row("start at the end") << storage << QByteArray("bytes=" + QByteArray::number(size) + "-") << 416 << 0ll << 0ll;
        row("start past the end") << storage << QByteArray("bytes=99999999-99999999") << 416 << 0ll << 0ll;
        row("empty suffix") << storage << QByteArray("bytes=-0") << 416 << 0ll << 0ll;
        // A request for more than one range gets the whole file with 200 and not a multipart
        // reply.
        row("several ranges: whole file") << storage << QByteArray("bytes=0-1,4-5") << 200 << 0ll << size;
        // Ranges the engine cannot honour are ignored: the whole file.
        row("not a number: whole file") << storage << QByteArray("bytes=abc") << 200 << 0ll << size;
        row("last before first: whole file") << storage << QByteArray("bytes=5-1") << 200 << 0ll << size;
        row("other unit: whole file") << storage << QByteArray("items=0-5") << 200 << 0ll << size;
        // A blank splits the number, and the range is dropped: "1 000" must not be read as 1000.
        // Blanks around a complete number are accepted, as the row further down shows.
        row("blank inside a number: whole file") << storage << QByteArray("bytes=1 000-1999") << 200 << 0ll << size;
        row("blank before the equals sign: whole file") << storage << QByteArray("bytes =1000-1999") << 200 << 0ll << size;
        row("no range at all: whole file") << storage << QByteArray("bytes=-") << 200 << 0ll << size;
        row("blanks around the numbers") << storage << QByteArray("bytes= 1000 - 1999 ") << 206 << 1000ll << 1000ll;
        // Numbers too long for any integer type are still numbers.
        row("23-digit start") << storage << QByteArray("bytes=12345678901234567890123-") << 416 << 0ll << 0ll;
        // The oversized end is treated like any end past the file: from 1000 to the last byte,
        // 3157073 bytes. A parser that overflowed or gave up would answer with a wrong length or
        // with 200.
        row("23-digit last byte") << storage << QByteArray("bytes=1000-12345678901234567890123") << 206 << 1000ll << size - 1000;
        row("23-digit suffix") << storage << QByteArray("bytes=-12345678901234567890123") << 206 << 0ll << size;
    }
}

void EngineTest::reads()
{
    QFETCH(QByteArray, storage);
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(qint64, first);
    QFETCH(qint64, length);
    useStorage(storage);

    const HttpReply reply = get(EncodedEpisodePath, range);
    QCOMPARE(reply.status, status);
    QVERIFY(reply.complete);
    QCOMPARE(reply.header("Accept-Ranges"), QByteArray("bytes"));
    const QByteArray size = QByteArray::number(m_episode.size());
    if (status == 416) {
        QCOMPARE(reply.header("Content-Range"), "bytes */" + size);
        QVERIFY(reply.body.isEmpty());
        return;
    }
    QCOMPARE(reply.header("Content-Type"), QByteArray("video/x-matroska"));
    QCOMPARE(reply.header("Content-Length"), QByteArray::number(length));
    // The last position in Content-Range is inclusive, hence the minus one: first 1000 and length
    // 1000 give "bytes 1000-1999/3158073".
    if (status == 206) {
        QCOMPARE(reply.header("Content-Range"),
                 "bytes " + QByteArray::number(first) + '-' + QByteArray::number(first + length - 1) + '/' + size);
    }
    QVERIFY(reply.body == m_episode.mid(first, length));
}

// The headers have to describe the file as for a GET, so Content-Length is the clip's 70000.
void EngineTest::headAnswersWithoutBody()
{
    useStorage("local");
    const HttpReply reply = HttpsExchange::send(
        m_engine->port(), HttpsExchange::request("HEAD", m_engine->streamTarget("clip.mp4"), streamHeaders()), true);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("Content-Length"), QByteArray::number(m_clip.size()));
    QCOMPARE(reply.header("Content-Type"), QByteArray("video/mp4"));
    QCOMPARE(reply.header("Accept-Ranges"), QByteArray("bytes"));
}

// The HEAD sits between two GETs on purpose. If the engine sent a body after it, those bytes would
// stand where the third reply should begin and that reply would not match.
void EngineTest::keepAliveServesSeveralRequests()
{
    useStorage("local");
    const QByteArray target = m_engine->streamTarget("clip.mp4");
    const QList<HttpReply> replies = HttpsExchange::sendOnOneConnection(
        m_engine->port(),
        {HttpsExchange::request("GET", target, streamHeaders("bytes=0-99"), {}, true),
         HttpsExchange::request("HEAD", target, streamHeaders(), {}, true),
         HttpsExchange::request("GET", target, streamHeaders("bytes=-100"), {}, true)});
    // Checked before the replies are indexed: a connection closed early would give fewer than
    // three.
    QCOMPARE(replies.size(), 3);
    QCOMPARE(replies[0].body, m_clip.left(100));
    QCOMPARE(replies[1].status, 200);
    QCOMPARE(replies[2].body, m_clip.right(100));
}

// The counterpart to the escape-link rows of refusesPathEscapes: a link whose target is inside the
// served folder works like the file itself.
void EngineTest::symlinkInsideFolderIsServed()
{
    useStorage("local");
    const HttpReply reply = get("inside-link.mp4");
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.body == m_clip);
}

void EngineTest::concurrentRangeReads_data()
{
    QTest::addColumn<QByteArray>("storage");
    QTest::newRow("local") << QByteArray("local");
    QTest::newRow("http") << QByteArray("http");
}

void EngineTest::concurrentRangeReads()
{
    QFETCH(QByteArray, storage);
    useStorage(storage);
    constexpr int Count = 40;
    // Sized in advance, so each thread writes to an element of its own and the vector does not
    // move while threads run. That is why no lock is needed.
    std::vector<HttpReply> replies(Count);
    std::vector<qint64> starts(Count);
    std::vector<std::thread> threads;
    for (int i = 0; i < Count; ++i) {
        // Spreads the starts evenly over the episode: 3088073 / 40 puts them about 77201 bytes
        // apart, so the 65536-byte reads do not overlap. The 70000 taken off keeps the last read
        // inside the file: it starts at 3010871 and ends at 3076406.
        starts[i] = qint64(i) * (m_episode.size() - 70000) / Count;
        const QByteArray request = HttpsExchange::request(
            "GET", m_engine->streamTarget(EncodedEpisodePath),
            streamHeaders("bytes=" + QByteArray::number(starts[i]) + '-' + QByteArray::number(starts[i] + 65535)));
        // `i` and `request` are captured by value because both change or vanish with the loop
        // pass, while the thread may run later.
        threads.emplace_back([&, i, request] { replies[i] = HttpsExchange::send(m_engine->port(), request); });
    }
    // All threads are joined before the first check. A failing check returns from the test, and
    // destroying a thread that is still joinable would end the whole process.
    for (std::thread &thread : threads)
        thread.join();
    for (int i = 0; i < Count; ++i) {
        QCOMPARE(replies[i].status, 206);
        QVERIFY2(replies[i].body == m_episode.mid(starts[i], 65536), qPrintable(QString::number(i)));
    }
}

void EngineTest::refusesWrongCredentials_data()
{
    // TOKEN and UPPER in the rows are placeholders, which the test replaces with the shared
    // engine's token and its upper-case form.
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<Headers>("headers");

    const Headers rightTag{{"X-Asset-Tag", EngineProcess::AssetTag}};
    QTest::newRow("missing token") << QByteArray() << rightTag;
    QTest::newRow("empty token") << QByteArray("?token=") << rightTag;
    QTest::newRow("wrong token") << QByteArray("?token=aaaaaaaaaaaaaaaa") << rightTag;
    // A token that is right but for one more character: a comparison that looked only at the
    // beginning would accept it.
    QTest::newRow("token with a suffix") << QByteArray("?token=TOKENx") << rightTag;
    QTest::newRow("token in upper case") << QByteArray("?token=UPPER") << rightTag;
    QTest::newRow("missing tag") << QByteArray("?token=TOKEN") << Headers{};
    QTest::newRow("wrong tag") << QByteArray("?token=TOKEN") << Headers{{"X-Asset-Tag", "other-asset"}};
    // The token is what /api/play expects in this header, while a stream request needs the asset
    // tag there. The two must not stand in for each other.
    QTest::newRow("run token as tag") << QByteArray("?token=TOKEN") << Headers{{"X-Asset-Tag", "TOKEN"}};
    QTest::newRow("tag as token") << QByteArray("?token=" + EngineProcess::AssetTag) << rightTag;
}

void EngineTest::refusesWrongCredentials()
{
    QFETCH(QByteArray, query);
    QFETCH(Headers, headers);
    useStorage("local");
    const QByteArray token = m_engine->token();
    // The replacement is case-sensitive, so the parameter name "token" is left as it is: with the
    // token "abc", "?token=TOKENx" becomes "?token=abcx".
    query.replace("TOKEN", token).replace("UPPER", token.toUpper());
    for (auto &header : headers)
        header.second.replace("TOKEN", token);

    const HttpReply reply = HttpsExchange::send(
        m_engine->port(), HttpsExchange::request("GET", "/stream/clip.mp4" + query, headers + Headers{{"Range", "bytes=0-99"}}));
    QCOMPARE(reply.status, 403);
    // Sixteen random bytes will not turn up by chance, so finding them means the file's start was
    // sent. The request asks for bytes 0 to 99, which would include them.
    QVERIFY(!reply.body.contains(m_clip.left(16)));
}

void EngineTest::refusesPathEscapes_data()
{
    QTest::addColumn<QByteArray>("path"); // the request path, sent as is

    const QByteArray outside = QFile::encodeName(m_dir.filePath("secret.txt"));
    // In these rows one ".." leads from the served folder to the storage root, where secret.txt
    // really exists. An engine that followed the path would therefore return the secret and not
    // merely fail to find a file.
    QTest::newRow("dot-dot") << QByteArray("/stream/../secret.txt");
    QTest::newRow("dot-dot after a folder") << QByteArray("/stream/Season%201/../../secret.txt");
    QTest::newRow("dot, then dot-dot") << QByteArray("/stream/./../secret.txt");
    QTest::newRow("dot-dot at the end") << QByteArray("/stream/Season%201/..");
    QTest::newRow("encoded dots") << QByteArray("/stream/%2e%2e/secret.txt");
    QTest::newRow("encoded dots, upper case") << QByteArray("/stream/%2E%2E/secret.txt");
    QTest::newRow("mixed encoded dot") << QByteArray("/stream/.%2e/secret.txt");
    QTest::newRow("encoded slash") << QByteArray("/stream/..%2Fsecret.txt");
    QTest::newRow("encoded slash, lower case") << QByteArray("/stream/..%2fsecret.txt");
    QTest::newRow("all encoded") << QByteArray("/stream/%2e%2e%2fsecret.txt");
    // Decoded once, %252e is the harmless name "%2e"; decoded a second time it becomes a dot.
    // These rows fail if any layer decodes the path again.
    QTest::newRow("double-encoded dots") << QByteArray("/stream/%252e%252e/secret.txt");
    QTest::newRow("double-encoded slash") << QByteArray("/stream/..%252Fsecret.txt");
    QTest::newRow("double-encoded all") << QByteArray("/stream/%252e%252e%252fsecret.txt");
    QTest::newRow("backslash") << QByteArray("/stream/..\\secret.txt");
    QTest::newRow("encoded backslash") << QByteArray("/stream/..%5Csecret.txt");
    QTest::newRow("encoded backslash, lower case") << QByteArray("/stream/%5c..%5csecret.txt");
    QTest::newRow("absolute path") << "/stream/" + outside;
    QTest::newRow("absolute path, encoded") << "/stream/" + outside.toPercentEncoding();
    // The leading slash of the path is cut off with mid(1) because %2F already stands for it.
    QTest::newRow("absolute path, slash encoded") << "/stream/%2F" + outside.mid(1);
    QTest::newRow("drive letter") << QByteArray("/stream/C:/Windows/win.ini");
    QTest::newRow("drive letter, backslash") << QByteArray("/stream/C:%5CWindows%5Cwin.ini");
    QTest::newRow("NUL before dot-dot") << QByteArray("/stream/clip.mp4%00/../../secret.txt");
    // Code that handed this name on as a C string would stop at the NUL and open clip.mp4. That is
    // why the test also looks for the clip's bytes and not just for the secret.
    QTest::newRow("NUL in a name") << QByteArray("/stream/clip.mp4%00.txt");
    // The bytes C0 AE spell a dot in two bytes where one is enough. UTF-8 forbids that form, but a
    // lax decoder would turn the pair into "..".
    QTest::newRow("overlong UTF-8 dots") << QByteArray("/stream/%c0%ae%c0%ae/secret.txt");
    QTest::newRow("symlink to a file outside") << QByteArray("/stream/escape-link.mkv");
    // escape-dir points to the storage root, so this path has no ".." in it and yet ends at the
    // root's secret.txt.
    QTest::newRow("symlink to a folder outside") << QByteArray("/stream/escape-dir/secret.txt");
    QTest::newRow("prefix with encoded slash") << QByteArray("/stream%2F..%2Fsecret.txt");
    QTest::newRow("folder itself") << QByteArray("/stream/");
    QTest::newRow("bad escape") << QByteArray("/stream/clip%2.mp4");
}

void EngineTest::refusesPathEscapes()
{
    QFETCH(QByteArray, path);
    useStorage("local");
    // Token and tag are both right here, so a refusal can only come from the path.
    const HttpReply reply = HttpsExchange::send(
        m_engine->port(), HttpsExchange::request("GET", path + "?token=" + m_engine->token(), streamHeaders()));
    // Either status will do, since some paths are refused as such and others simply name nothing
    // that exists. refusalsComeBeforeTheRange pins down the exact status for a few of them.
    QVERIFY2(reply.status == 403 || reply.status == 404, qPrintable(QString::number(reply.status)));
    QVERIFY(!reply.body.contains(Secret));
    QVERIFY(!reply.body.contains(m_clip.left(16)));
}

void EngineTest::refusesBadPlayRequests_data()
{
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // Part of the expected reply text. Many rows share status 400, so this is what shows that a
    // request was refused for the intended reason and not for another.
    QTest::addColumn<QByteArray>("reason");

    EngineProcess other; // only its key is used: credentials sealed for another engine
    const QString foreignSealed = other.seal({{"type", "local"}, {"root", "/"}});
    // /api/play wants the run token in the X-Asset-Tag header, where a stream request carries the
    // asset tag. The row that sends the asset tag here must get 403.
    const Headers withToken{{"X-Asset-Tag", "TOKEN"}, {"Content-Type", "application/json; charset=utf-8"}};
    // Takes a QJsonValue so that a row can pass something other than text, such as the number 42.
    // The "SEAL:" names are placeholders: the test puts credentials sealed for the running engine
    // in their place.
    const auto body = [](const QJsonValue &sealed, const QString &folder = "show-42") {
        return QJsonDocument(QJsonObject{{"encrypted_sa", sealed}, {"folder_id", folder}, {"file_path", ""}})
            .toJson(QJsonDocument::Compact);
    };
    QTest::newRow("missing tag") << Headers{} << body("SEAL:local") << 403 << QByteArray("forbidden");
    QTest::newRow("asset tag instead of token") << Headers{{"X-Asset-Tag", EngineProcess::AssetTag}} << body("SEAL:local") << 403 << QByteArray("forbidden");
    QTest::newRow("not JSON") << withToken << QByteArray("{nope") << 400 << QByteArray("bad request");
    QTest::newRow("JSON array") << withToken << QByteArray("[]") << 400 << QByteArray("bad request");
    QTest::newRow("no credentials") << withToken << QByteArray(R"({"folder_id":"x","file_path":""})") << 400 << QByteArray("bad request");
    QTest::newRow("credentials not text") << withToken << body(42) << 400 << QByteArray("bad request");
    QTest::newRow("garbage credentials") << withToken << body("q1.AAAA") << 400 << QByteArray("cannot open");
    QTest::newRow("sealed with another key") << withToken << body(foreignSealed) << 400 << QByteArray("cannot open");
    QTest::newRow("sealed text, not JSON") << withToken << body("SEAL:text") << 400 << QByteArray("not a JSON object");
    QTest::newRow("unknown storage type") << withToken << body("SEAL:ftp") << 400 << QByteArray("unknown storage type");
    QTest::newRow("no storage type") << withToken << body("SEAL:untyped") << 400 << QByteArray("unknown storage type");
    QTest::newRow("relative local root") << withToken << body("SEAL:relative") << 400 << QByteArray("absolute");
    // The only row here that expects 404: the request is well formed and its credentials open, but
    // the folder does not exist. Ids that try to leave the root get 400.
    QTest::newRow("missing local folder") << withToken << body("SEAL:local", "no-such-folder") << 404 << QByteArray("not found");
    QTest::newRow("folder id escaping the root") << withToken << body("SEAL:local", "../outside") << 400 << QByteArray("bad folder id");
    QTest::newRow("absolute folder id") << withToken << body("SEAL:local", "/etc") << 400 << QByteArray("bad folder id");
    QTest::newRow("bad origin URL") << withToken << body("SEAL:badurl") << 400 << QByteArray("base_url");
}

void EngineTest::refusesBadPlayRequests()
{
    QFETCH(Headers, headers);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    useStorage("local");

    for (auto &header : headers)
        header.second.replace("TOKEN", m_engine->token());
    const QMap<QByteArray, QJsonObject> sealed{
        {"SEAL:local", localCredentials()},
        {"SEAL:ftp", {{"type", "ftp"}, {"root", m_root}}},
        {"SEAL:untyped", {{"root", m_root}}},
        {"SEAL:relative", {{"type", "local"}, {"root", "storage"}}},
        {"SEAL:badurl", {{"type", "http"}, {"base_url", "file:///etc"}, {"access_key", "k"}}},
    };
    for (auto it = sealed.begin(); it != sealed.end(); ++it)
        body.replace(it.key(), m_engine->seal(it.value()).toLatin1());
    // Sealed with the right key, so the engine can open it, but the text inside is not JSON. This
    // reaches the step after opening, which the garbage and foreign-key rows do not.
    body.replace("SEAL:text", SecretBox::fromBase64Key(m_engine->credentialsKey()).seal("plain words"));

    const HttpReply reply = HttpsExchange::send(m_engine->port(), HttpsExchange::request("POST", "/api/play", headers, body));
    QCOMPARE(reply.status, status);
    QVERIFY2(reply.body.contains(reason), reply.body.constData());
    QVERIFY(reply.header("Content-Type").startsWith("text/plain"));
    // A refused configuration leaves the served storage as it was.
    QCOMPARE(get("clip.mp4").body, m_clip);
}

// Whatever the Range header holds, a request the engine refuses is refused for its own
// reason, before the range is looked at.
void EngineTest::refusalsComeBeforeTheRange_data()
{
    QTest::addColumn<QByteArray>("target"); // "TOKEN" stands for the run token
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");

    const Headers rightTag{{"X-Asset-Tag", EngineProcess::AssetTag}};
    const struct
    {
        const char *name;
        QByteArray target;
        Headers headers;
        int status;
    } requests[] = {
        {"wrong token", "/stream/clip.mp4?token=aaaaaaaaaaaaaaaa", rightTag, 403},
        {"missing tag", "/stream/clip.mp4?token=TOKEN", {}, 403},
        {"unknown path", "/streams/clip.mp4?token=TOKEN", rightTag, 404},
        {"root path", "/?token=TOKEN", rightTag, 404},
        {"path escape", "/stream/../secret.txt?token=TOKEN", rightTag, 403},
        {"missing file", "/stream/no-such-file.mkv?token=TOKEN", rightTag, 404},
    };
    // Valid, malformed and unsatisfiable ranges. On a file that is served, the last two would give
    // 416, because they start beyond the clip's 70000 bytes; here the refusal has to win.
    const QByteArray ranges[] = {"bytes=0-99", "bytes=abc", "bytes=5-1", "items=0-5", "bytes = 0 - 5",
                                 "bytes=1 0-5", "bytes=12345678901234567890123-", "bytes=99999999-"};
    // Each request is paired with each range, 6 times 8, which makes 48 rows. The expected status
    // belongs to the request alone.
    for (const auto &request : requests) {
        for (const QByteArray &range : ranges)
            QTest::addRow("%s, %s", request.name, range.constData())
                << request.target << request.headers << range << request.status;
    }
}

void EngineTest::refusalsComeBeforeTheRange()
{
    QFETCH(QByteArray, target);
    QFETCH(Headers, headers);
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    useStorage("local");

    target.replace("TOKEN", m_engine->token());
    const HttpReply reply = HttpsExchange::send(
        m_engine->port(), HttpsExchange::request("GET", target, headers + Headers{{"Range", range}}));
    QCOMPARE(reply.status, status);
    QVERIFY(reply.complete);
    // A reply that had looked at the range would carry Content-Range, and for a 416 that would
    // also give away the file's size.
    QVERIFY(reply.header("Content-Range").isEmpty());
    QVERIFY(!reply.body.contains(m_clip.left(16)));
    QVERIFY(!reply.body.contains(Secret));
}

// Connections that hold the server waiting in each way a careless or hostile client can,
// many more than the engine has threads, while a player asks for a range.
void EngineTest::waitingConnectionsDoNotDelayOthers_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::newRow("TCP connections that send nothing") << QByteArray("silent");
    QTest::newRow("TLS done, no request") << QByteArray("handshake");
    QTest::newRow("half a request head") << QByteArray("half head");
    QTest::newRow("responses nobody reads") << QByteArray("unread");
}

void EngineTest::waitingConnectionsDoNotDelayOthers()
{
    QFETCH(QByteArray, kind);
    constexpr int Waiting = 64;
    constexpr int PromptMs = 1000;
    useStorage("local");
    // Larger than what the socket buffers of both ends can hold, so unread writes stall.
    const QByteArray big = randomBytes(32 * 1024 * 1024);
    writeFile(m_root + '/' + FolderId + "/big.mkv", big);

    const qint64 enginePid = m_engine->process().processId();
    // The engine already holds sockets of its own, such as the listening one, so the test waits
    // for 64 more than this count. Without that wait the range might be asked for before the
    // engine had taken the connections, and the test would prove little.
    const int socketsBefore = openSocketCount(enginePid);
    std::vector<std::unique_ptr<QSslSocket>> waiting;
    for (int i = 0; i < Waiting; ++i) {
        auto socket = std::make_unique<QSslSocket>();
        // Without a limit, QSslSocket would take in as much as arrives and so drain the reply.
        // Stopping at 16 KiB leaves the rest in the socket buffers, and these fill up.
        socket->setReadBufferSize(16 * 1024);
        if (kind == "silent") {
            socket->connectToHost(QHostAddress::LocalHost, quint16(m_engine->port()));
            QVERIFY(socket->waitForConnected(5000));
        } else {
            socket->setPeerVerifyMode(QSslSocket::VerifyNone);
            socket->connectToHostEncrypted("127.0.0.1", quint16(m_engine->port()));
            QVERIFY2(socket->waitForEncrypted(10000), qPrintable(QString::number(i)));
            const QByteArray request = HttpsExchange::request(
                "GET", m_engine->streamTarget(kind == "unread" ? "big.mkv" : "clip.mp4"), streamHeaders(), {}, true);
            socket->write(kind == "half head" ? request.left(request.size() / 2) : request);
            QVERIFY(socket->waitForBytesWritten(5000));
        }
        waiting.push_back(std::move(socket));
    }
    // Every waiting connection is the engine's before the range is asked for.
    QTRY_VERIFY(openSocketCount(enginePid) >= socketsBefore + Waiting);

    // Started only after the connections are in place, so the time covers the one exchange and not
    // the setup.
    QElapsedTimer clock;
    clock.start();
    const HttpReply reply = get(EncodedEpisodePath, "bytes=1000-1999");
    const qint64 elapsed = clock.elapsed();
    qInfo("range answered in %lld ms beside %d waiting connections", elapsed, Waiting);
    QCOMPARE(reply.status, 206);
    QVERIFY(reply.body == m_episode.mid(1000, 1000));
    QVERIFY2(elapsed < PromptMs, qPrintable(QStringLiteral("answered after %1 ms").arg(elapsed)));
    // Closes the waiting connections before the next row or test uses the shared engine. The big
    // file is written anew for each row.
    waiting.clear();
    QFile::remove(m_root + '/' + FolderId + "/big.mkv");
}

// A connection that never completes its TLS handshake is dropped after a few seconds.
void EngineTest::silentConnectionIsClosedSoon()
{
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, quint16(m_engine->port()));
    QVERIFY(silent.waitForConnected(5000));
    QElapsedTimer clock;
    clock.start();
    // Waits up to 20 seconds although 10 is the limit, so that a late close is reported with its
    // real time. Only a connection still open at the end fails the state check. There is no event
    // loop running here, so waitForDisconnected is what lets the socket notice the close.
    while (silent.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 20000)
        silent.waitForDisconnected(500);
    QCOMPARE(silent.state(), QAbstractSocket::UnconnectedState);
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QStringLiteral("closed after %1 ms").arg(clock.elapsed())));
}

void EngineTest::originDropIsRetried()
{
    useStorage("http");
    // A file no earlier read has put into the engine's cache.
    const QByteArray fresh = randomBytes(2 * 1024 * 1024 + 7);
    writeFile(m_root + '/' + FolderId + "/fresh.webm", fresh);
    // Taken as a starting point because the origin has already counted requests from earlier
    // tests.
    const int before = m_origin->rangeRequests();
    m_origin->dropNextResponses(3, 100 * 1024);
    const HttpReply full = get("fresh.webm");
    QCOMPARE(full.status, 200);
    QCOMPARE(full.header("Content-Type"), QByteArray("video/webm"));
    QVERIFY(full.complete);
    QVERIFY(full.body == fresh);
    // With chunks of 1 MiB the file of 2097159 bytes needs three reads, so more than three
    // requests show that some were repeated.
    QVERIFY2(m_origin->rangeRequests() - before > 3, "the dropped reads were not repeated");
}

void EngineTest::originFailureAbortsResponse()
{
    useStorage("http");
    const QByteArray file = randomBytes(4 * 1024 * 1024);
    writeFile(m_root + '/' + FolderId + "/broken.ts", file);
    // The failure begins past the second MiB, at offset 2102152 of 4194304, so the engine has good
    // data to send before it meets the error.
    m_origin->failFromOffset(2 * 1024 * 1024 + 5000);
    const HttpReply reply = get("broken.ts");
    // Reset before the first check, because a failing check returns at once and would leave the
    // origin broken for the tests that follow.
    m_origin->failFromOffset(-1);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("Content-Length"), QByteArray::number(file.size()));
    // Status 200 and the full Content-Length went out before the origin failed and cannot be taken
    // back. Ending the reply short of that length is the only way left to tell the client, and
    // what did arrive must be a true beginning of the file.
    QVERIFY2(!reply.complete, "a response was ended short as if it were complete");
    QVERIFY(reply.body.size() < file.size());
    QVERIFY(file.startsWith(reply.body));
}

void EngineTest::originGoneIsBadGateway()
{
    // An origin of its own, so that m_origin stays up for other tests. It has to run while play is
    // called, as that must succeed, and is stopped only afterwards. The shared engine is left
    // pointing at it, so a test added after this one has to call useStorage before it reads.
    TestOrigin origin(m_root, m_accessKey);
    const QJsonObject credentials{{"type", "http"}, {"base_url", origin.baseUrl()}, {"access_key", QString::fromStdString(m_accessKey)}};
    QCOMPARE(m_engine->play(credentials, FolderId), 200);
    origin.stop();
    const HttpReply reply = get("clip.mp4");
    QCOMPARE(reply.status, 502);
    QVERIFY(!reply.body.contains(m_clip.left(16)));
}

void EngineTest::badStartConfigurationExits_data()
{
    QTest::addColumn<QByteArray>("input");
    // Not started; it only supplies a well-formed key, so that the rows with a key fail because of
    // the one field they get wrong.
    EngineProcess engine;
    const QByteArray key = engine.credentialsKey().toLatin1();
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("port=1\n");
    QTest::newRow("no token") << R"({"url":"","port":"45000","credentials_key":")" + key + R"(","asset_tag":"a"})" + "\n";
    QTest::newRow("no asset tag") << R"({"url":"","token":"t","port":"45000","credentials_key":")" + key + R"("})" + "\n";
    QTest::newRow("port not a number") << R"({"url":"","token":"t","port":"x","credentials_key":")" + key + R"(","asset_tag":"a"})" + "\n";
    // Digits only, but above 65535, the highest TCP port. This row needs a range check, where the
    // one above needs just a failed conversion.
    QTest::newRow("port out of range") << R"({"url":"","token":"t","port":"70000","credentials_key":")" + key + R"(","asset_tag":"a"})" + "\n";
    QTest::newRow("short key") << QByteArray(R"({"url":"","token":"t","port":"45000","credentials_key":"c2hvcnQ=","asset_tag":"a"})" "\n");
}

void EngineTest::badStartConfigurationExits()
{
    QFETCH(QByteArray, input);
    EngineProcess engine;
    engine.startRaw({}, input);
    QVERIFY(engine.process().waitForFinished(10000));
    QCOMPARE(engine.process().exitCode(), 2);
    const QByteArray errors = engine.standardError();
    QVERIFY2(errors.contains("bad configuration"), errors.constData());
    // Reads the key back out of the row's input. Input that is not JSON gives an empty key, and
    // since every text contains the empty one, the check below has to let that case pass.
    const QByteArray key = QJsonDocument::fromJson(input).object().value("credentials_key").toString().toLatin1();
    QVERIFY(key.isEmpty() || !errors.contains(key));
}

void EngineTest::configFileMustBePrivate()
{
    EngineProcess engine;
    const QString path = m_dir.filePath("engine-config.json");
    writeFile(path, QJsonDocument(engine.config()).toJson());

    // Permissions are set explicitly, so the result does not depend on the umask. One read bit for
    // others is enough to make the engine exit with 2.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    engine.startRaw({"--config-file", path}, {});
    QVERIFY(engine.process().waitForFinished(10000));
    QCOMPARE(engine.process().exitCode(), 2);

    // The same file with only that bit removed must now work, which shows that the first start was
    // refused for the permissions and not for the content.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    engine.startRaw({"--config-file", path}, {});
    QVERIFY2(engine.waitUntilListening(), engine.standardError().constData());
}

void EngineTest::sigtermEndsAtOnceAndRemovesCache()
{
    QTemporaryDir temp;
    EngineProcess engine;
    // Environment and extra configuration have to be set before start(). A temporary folder of its
    // own lets the test see exactly what this engine creates and leaves.
    engine.environment().insert("TMPDIR", temp.path());
    engine.extraConfig().insert("disk_cache_mb", 8);
    QVERIFY(engine.start());
    // The cache folder must exist at this point, or finding it gone at the end would prove
    // nothing.
    QVERIFY(QFileInfo(temp.filePath("RcloneCache")).isDir());
    // A connection that never sends anything keeps a worker waiting for its request (for
    // seconds); the engine must not wait for it.
    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, quint16(engine.port()));
    QVERIFY(idle.waitForConnected(5000));
    // The engine takes connections in the order they came: once a later one has finished its
    // handshake, the idle one has been taken. (Counting the engine's sockets instead raced
    // with the start's readiness probe, whose socket the engine may still hold.)
    QSslSocket later;
    later.setPeerVerifyMode(QSslSocket::VerifyNone);
    later.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(engine.port()));
    QVERIFY(later.waitForEncrypted(10000));
    // Sends SIGTERM while both connections are still open. The 2 seconds allowed are meant to be
    // shorter than the wait for an idle client.
    engine.process().terminate();
    verifyEndedCleanly(engine, temp, 2000);
}

void EngineTest::sigkillLeavesNothingBehind()
{
    QTemporaryDir temp;
    EngineProcess engine;
    engine.environment().insert("TMPDIR", temp.path());
    engine.extraConfig().insert("memory_cache_mb", 1);
    engine.extraConfig().insert("disk_cache_mb", 16);
    QVERIFY(engine.start());
    const QJsonObject credentials = originCredentials();
    QCOMPARE(engine.play(credentials, FolderId), 200);

    // Reading the episode twice with a 1 MB memory cache sends chunks through the disk tier.
    for (int pass = 0; pass < 2; ++pass) {
        const HttpReply reply = HttpsExchange::send(
            engine.port(), HttpsExchange::request("GET", engine.streamTarget(EncodedEpisodePath), streamHeaders()));
        QVERIFY(reply.body == m_episode);
    }
    // Checked while the engine still runs. A process killed with SIGKILL gets no chance to clean
    // up, so its cache files must not be visible in the folder even before that.
    QVERIFY(regularFilesBelow(temp.path()).isEmpty());

    engine.process().kill();
    QVERIFY(engine.process().waitForFinished(5000));
    // Qt reports an end by signal as CrashExit, so this confirms that the kill ended the process
    // and not an exit of its own.
    QCOMPARE(engine.process().exitStatus(), QProcess::CrashExit);
    QVERIFY(!engine.isPortOpen());
    // Lists files only: empty cache folders may remain after a kill, cached content may not.
    QCOMPARE(regularFilesBelow(temp.path()), QStringList());

    EngineProcess next;
    QVERIFY(next.start());
    // A new engine has no storage until play succeeds, and a stream request with the right token
    // and tag gets 503 until then. The same request returns the clip once play has been called.
    QCOMPARE(HttpsExchange::send(next.port(), HttpsExchange::request("GET", next.streamTarget("clip.mp4"), streamHeaders())).status, 503);
    QCOMPARE(next.play(localCredentials(), FolderId), 200);
    QVERIFY(HttpsExchange::send(next.port(), HttpsExchange::request("GET", next.streamTarget("clip.mp4"), streamHeaders())).body == m_clip);
}

// The engine ends when its standard input closes, as it does when the client closes it or
// dies, and cleans up as on SIGTERM.
void EngineTest::closedStandardInputEndsTheEngine()
{
    QTemporaryDir temp;
    EngineProcess engine;
    engine.environment().insert("TMPDIR", temp.path());
    engine.extraConfig().insert("disk_cache_mb", 8);
    QVERIFY(engine.start());
    QVERIFY(QFileInfo(temp.filePath("RcloneCache")).isDir());
    // waitForFinished also returns false for a process that is not running, so the state is
    // checked as well. Without this step, an engine that ended by itself right after the start
    // would pass the test.
    QVERIFY2(!engine.process().waitForFinished(300) && engine.process().state() == QProcess::Running,
             "the engine must run while its input is open");

    engine.process().closeWriteChannel();
    verifyEndedCleanly(engine, temp, 1000);
}

// Input closed together with the configuration: the end request races the engine's own
// start (the server and disk cache being set up), which must end it cleanly every time.
// The ThreadSanitizer build of this test found stop() reading the server while it was made.
void EngineTest::endRequestedWhileStarting()
{
    // Repeated because the moment at which the end request arrives differs from run to run, and
    // one pass could miss the narrow spots of the start.
    for (int round = 0; round < 10; ++round) {
        QTemporaryDir temp;
        EngineProcess engine;
        engine.environment().insert("TMPDIR", temp.path());
        engine.extraConfig().insert("disk_cache_mb", 8);
        engine.startRaw({}, QJsonDocument(engine.config()).toJson(QJsonDocument::Compact) + '\n', true);
        QVERIFY(engine.process().waitForFinished(5000));
        QCOMPARE(engine.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(engine.process().exitCode(), 0);
        // Holds whether the cache folder was created and removed again or not yet created at all;
        // which of the two happens depends on the race.
        QVERIFY(!QFileInfo::exists(temp.filePath("RcloneCache")));
    }
}

// A client killed outright (SIGKILL, a crash) leaves no engine on its port: the engine
// started by the runner sees its standard input close and ends within a second.
void EngineTest::killedParentLeavesNoEngineBehind()
{
    // The orphaned engine becomes this process's child, so its end can be awaited here
    // whatever the machine's init does.
    QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
    EngineProcess engine; // only its configuration is used
    QProcess parent;
    parent.start(qEnvironmentVariable("QUILLORA_BIN_DIR") + "/engine_parent", {EngineProcess::executable()});
    QVERIFY(parent.waitForStarted());
    // The configuration goes to the parent's standard input, and the first line the parent prints
    // is read below as the engine's process id.
    parent.write(QJsonDocument(engine.config()).toJson(QJsonDocument::Compact) + '\n');
    QVERIFY(parent.waitForReadyRead(10000));
    const pid_t enginePid = pid_t(parent.readLine().trimmed().toLongLong());
    QVERIFY(enginePid > 0);
    // The engine's log comes through its parent's standard error.
    QByteArray log;
    // The log is added to on each try, so a message that arrives split over two reads is still
    // found.
    QTRY_VERIFY_WITH_TIMEOUT(EngineProcess::listeningPort(log += parent.readAllStandardError()) > 0, 10000);

    ::kill(pid_t(parent.processId()), SIGKILL);
    // The parent has to be gone before waitpid is used. Until then the engine is not this
    // process's child, and waitpid would return -1, which ends the loop below and fails the test.
    QVERIFY(parent.waitForFinished(5000));
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    pid_t ended = 0;
    while (ended == 0 && clock.elapsed() < 5000) {
        // WNOHANG makes this return 0 at once while the engine still runs, so the loop can keep
        // its 5 second limit instead of blocking for as long as the engine lives.
        ended = ::waitpid(enginePid, &status, WNOHANG);
        if (ended == 0)
            QThread::msleep(10);
    }
    const qint64 elapsed = clock.elapsed();
    qInfo("the engine ended %lld ms after its parent", elapsed);
    // Only after a timeout: the engine is killed before the check below returns, so a failed test
    // leaves no process behind.
    if (ended == 0)
        ::kill(enginePid, SIGKILL);
    QCOMPARE(ended, enginePid);
    QVERIFY2(elapsed <= 1000, qPrintable(QStringLiteral("the engine outlived its parent by %1 ms").arg(elapsed)));
    // The exit code can be read from `status` only if the process ended by itself, so this check
    // has to come before the next one.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(!engine.isPortOpen());
}

void EngineTest::logsCarryNoSecrets()
{
    const QByteArray errors = m_engine->standardError();
    // Shows that the log was really captured. The checks below look for things that must be absent
    // and would all pass on an empty log.
    QVERIFY(errors.contains("listening on https://127.0.0.1:"));
    QVERIFY(!errors.contains(m_engine->token()));
    QVERIFY(!errors.contains(m_engine->credentialsKey().toLatin1()));
    QVERIFY(!errors.contains(QByteArray::fromStdString(m_accessKey)));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(EngineTest)
#include "EngineTest.moc"
