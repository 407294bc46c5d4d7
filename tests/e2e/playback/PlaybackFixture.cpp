/*
 * Sets up both ends of a playback test: a seeded backend, then client installations that play from
 * it. The PlaybackBackend constructor seeds, imports the test title and keeps the JSON served for
 * it. A Viewer signs in through the proxy's URL, feeds that JSON to its own database and builds
 * its session from the row it reads back. The backend therefore has to exist first, and waits run
 * the event loop so that client work can proceed meanwhile.
 */
#include "PlaybackFixture.h"

#include "AwaitTask.h"

#include "data/TitleModel.h"
#include "platform/LoopbackCertificatePolicy.h"
#include "playback/Player.h"
#include "runner/RunnerSettings.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <stdexcept>

namespace {

QJsonObject clip(const char *file, int introEnd)
{
    return {{"filename", file}, {"skip_times", QJsonObject{{"start", 0}, {"end", introEnd}, {"next", 2}}}};
}

// Episodes of the seeded clips: clip-3 lasts 75 s (intro 5 s), clip-1 and clip-2 8 s
// (intro 3 and 2 s); long.mkv (700 s) is longer than the player's read-ahead.
QJsonObject testTitle()
{
    // The versions travel as JSON text inside a string field, not as a nested object, and their
    // values take two forms: a bare string or an object with "access".
    const QJsonObject versions{{"Vietsub", "free"}, {"Thuyết_Minh", QJsonObject{{"access", "vip"}}}};
    // An episode is entered twice, as a number in its version's label list and as a
    // "version/number" key under storage; "4" goes with "Vietsub/4".
    return {
        {"code", PlaybackBackend::Code},
        {"name_vi", "Thử Nghiệm Phát"},
        {"versions_json", QString::fromUtf8(QJsonDocument(versions).toJson(QJsonDocument::Compact))},
        {"available_label_Vietsub", QJsonArray{"1", "2", "3", "4"}},
        {"available_label_Thuyết_Minh", QJsonArray{"1", "2"}},
        {"storage", QJsonObject{{"root_folder_id", "demo"},
                                {"sub_path", "clips"},
                                {"episodes", QJsonObject{{"Vietsub/1", clip("clip-3.mkv", 5)},
                                                         {"Vietsub/2", clip("clip-1.mkv", 3)},
                                                         {"Vietsub/3", clip("clip-2.mkv", 2)},
                                                         {"Vietsub/4", QJsonObject{{"filename", "long.mkv"}}},
                                                         {"Thuyết_Minh/1", clip("clip-1.mkv", 3)},
                                                         {"Thuyết_Minh/2", clip("clip-2.mkv", 2)}}}}},
    };
}

}

// The condition is tested before the deadline, so one that already holds returns even with a zero
// timeout, and one met during the last round still counts.
void waitUntil(const std::function<bool()> &done, int timeoutMs, const char *what)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            throw std::runtime_error(std::string("timed out waiting for ") + what);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

PlaybackBackend::PlaybackBackend()
{
    QByteArray output;
    if (backend.cli({"seed-demo"}, {}, &output) != 0)
        throw std::runtime_error("seed-demo failed: " + output.toStdString());
    longClip = backend.dataDir() + "/storage/demo/clips/long.mkv";
    QProcess ffmpeg;
    // One 64x36 frame per second keeps 700 s of video quick to encode. The file goes into the
    // folder of the seeded clips, where the title's storage entry looks for it by name.
    ffmpeg.start("ffmpeg", {"-hide_banner", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=blue:s=64x36:r=1:d=700",
                            "-f", "lavfi", "-i", "sine=f=440:d=700", "-c:v", "libx264", "-preset", "ultrafast",
                            "-c:a", "aac", "-b:a", "16k", "-metadata:s:a:0", "language=chi", longClip});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg could not make the long clip");
    backend.importCatalogue({testTitle()}, true);
    // Declared after the backend, the proxy is destroyed before it, so its server thread has ended
    // by the time the backend goes.
    proxy = std::make_unique<RecordingProxy>(backend.port());
    backend.addUser("reader@example.vn", Password);
    const auto reader = backend.signIn("reader@example.vn", Password);
    record = backend.challenged(QStringLiteral("/getMovieData?collectionName=movies2&docId=") + Code, reader).json;
    // An error answer has no matching code, so a bad import stops here and not later in some
    // viewer's test.
    if (record.value("code").toString() != QLatin1String(Code))
        throw std::runtime_error("the test title is not served");
}

QString PlaybackBackend::addAccount(const QStringList &options)
{
    const QString email = QStringLiteral("viewer%1@example.vn").arg(++accounts);
    backend.addUser(email, QString::fromLatin1(Password), options);
    return email;
}

// Engine and database are built from the installation's parts, so the members' declaration order
// matters. The machine name comes from the email: two viewers of one account present the same
// machine.
Viewer::Viewer(const PlaybackBackend &fixture, const QString &email, const QString &engineExecutable)
    : installation(fixture.backend, QStringLiteral("machine-") + email, fixture.proxy->baseUrl())
    , engine(installation.stack.bridge, engineExecutable)
    , database(installation.stack.home.filePath("data"), installation.stack.preferences, installation.stack.bridge)
{
    RunnerSettings::setCurrent({fixture.backend.secret("clientApiKey"), fixture.backend.secret("engineCredentialsKey"),
                                installation.stack.home.filePath("token.key")});
    LoopbackCertificatePolicy::install(engine);
    awaitTask(installation.service->signIn(email, QString::fromLatin1(PlaybackBackend::Password)));
    // The end of the sign-in task is not taken as proof that the claims have arrived; they are
    // polled for up to 10 s before the session is made.
    waitUntil([this] { return installation.service->claimsFresh(); }, 10000, "the account's claims");
    // The parser is given a list, hence the array around the single record. Ingesting is awaited
    // first because the next line looks the title up.
    awaitTask(database.ingestTitles(*TitleRecordList::fromJson(QJsonDocument(QJsonArray{fixture.record}).toJson())));
    const MovieRow row = *awaitTask(database.titleByCode(QString::fromLatin1(PlaybackBackend::Code)));
    session.reset(newSession(row));
    QObject::connect(session.get(), &PlaybackSession::messageRequested,
                     [this](const QString &text, bool isError) { messages.append({text, isError}); });
}

// Without a parent the caller owns the result. The session must not outlive this Viewer, since it
// is handed the Viewer's services and a raw account pointer. VIP status is asked through a
// callback, so a later change is seen.
PlaybackSession *Viewer::newSession(const MovieRow &title, QObject *parent)
{
    AuthService *account = installation.service.get();
    auto *created = new PlaybackSession(
        title, PlaybackServices{installation.stack.functions, engine, database, installation.playerSettings,
                                installation.stack.bridge, *account, [account] { return account->isVip(); },
                                installation.stack.home.filePath("fonts")},
        parent);
    created->setAudioOutputEnabled(false);
    created->setVersionRights(TitleModel::versionList(title, installation.stack.bridge));
    return created;
}

Viewer::~Viewer()
{
    awaitTask(session->stop(true));
    session->dispose();
    // The engine stop the dispose began runs on by itself and would outlive this viewer, its
    // frame lost when the process ends first. Stops take turns: one awaited here returns only
    // after that one has.
    awaitTask(engine.stop());
}

void Viewer::play(const QString &key, const QString &version, qint64 from, const QString &requestType)
{
    awaitTask(session->start(QStringLiteral("Tập ") + key, key, version, requestType, from));
}

// Without a player the answer is -1, which a test can tell from a player standing at 0.
qint64 Viewer::position() const
{
    return session->player() ? session->player()->position() : -1;
}
