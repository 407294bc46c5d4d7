/*
 * Runs the playback of one title. start() stops what was playing, gets access and secure data from
 * the backend, configures the stream engine with it, builds a player and waits for its duration
 * before playing. The player's signals then drive track choice, the skip buttons, the automatic
 * next episode, view counting and reconnects, until stop() or dispose() takes the player down.
 * Much of this is suspended at a co_await while other calls come in, so m_alive, m_generation and
 * a QPointer to the session decide whether the rest may still run.
 */
#include "playback/PlaybackSession.h"

#include "data/DatabaseService.h"
#include "playback/AudioSubtitleManager.h"
#include "playback/MpvProperties.h"
#include "playback/MpvVideoItem.h"
#include "playback/OpenSessions.h"
#include "playback/Player.h"
#include "playback/PlayerSetup.h"
#include "playback/ResumePrompt.h"
#include "playback/StreamEngine.h"
#include "services/AuthService.h"
#include "services/CloudFunctionsClient.h"
#include "services/FunctionError.h"
#include "services/PlainError.h"
#include "sync/PlayerSettings.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTimer>

#include <exception>
#include <vector>

Q_LOGGING_CATEGORY(lcPlayback, "quillora.playback")

using namespace PlaybackRules;

namespace {

constexpr int DurationPollMs = 100;
// A surface that is not on screen draws no frame and so makes no render context.
constexpr int VideoSurfaceWaitMs = 5000;
// Together with DurationPollMs this bounds the wait for a duration to about 100 x 100 ms = 10 s.
constexpr int DurationPolls = 100;

// Waits `ms`, cut short when `sender` emits `signal`. The wait's own timer ends it, so a
// sender that goes meanwhile cannot leave it waiting.
template<typename Sender, typename Signal>
QCoro::Task<> waitAtMost(int ms, const Sender *sender, Signal signal)
{
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(ms);
    // Restarting the timer with 0 ms lets the event loop resume the waiting coroutine, instead of
    // resuming it inside the sender's signal. With the timer as context object, the connection
    // ends together with the wait.
    QObject::connect(sender, signal, &wait, [&wait] { wait.start(0); });
    co_await qCoro(wait).waitForTimeout();
}

QString errorText(const std::exception_ptr &failure)
{
    // The result goes to failureMessage(), which searches it for LIMIT_REACHED, so a FunctionError
    // contributes its code as well as its message.
    try {
        std::rethrow_exception(failure);
    } catch (const FunctionError &error) {
        return error.code() + QStringLiteral(": ") + error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QString();
    }
}

bool hasRealTrack(const MediaTrackList &tracks)
{
    return std::any_of(tracks.cbegin(), tracks.cend(),
                       [](const MediaTrack &track) { return track.id != u"auto" && track.id != u"no"; });
}

}

PlaybackSession::PlaybackSession(MovieRow title, PlaybackServices services, QObject *parent)
    : QObject(parent)
    , m_title(std::move(title))
    , m_services(std::move(services))
{
    OpenSessions::instance().add(this);
    // The interval is only set here: subscribeToPlayer() starts the timer and
    // cancelSubscriptions() stops it. Its saves are not forced, so a paused player causes no
    // writes.
    m_progressTimer.setInterval(ProgressSaveIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, [this] {
        if (!m_alive) {
            m_progressTimer.stop();
            return;
        }
        saveProgress(false);
    });
}

PlaybackSession::~PlaybackSession()
{
    OpenSessions::instance().remove(this);
    cancelSubscriptions();
    // After dispose() or a stop there is no player left here. Otherwise it is told to stop now,
    // and as a child of the session it is deleted by the QObject destructor. No position is saved
    // on this path.
    if (m_player)
        m_player->dispose();
}

QCoro::Task<> PlaybackSession::saveAllProgress()
{
    const QList<PlaybackSession *> sessions = OpenSessions::instance().all();
    // Each save reads its position at once; the writes are awaited together.
    std::vector<QCoro::Task<>> saves;
    // Only the newest session is saved even while paused; the older ones are saved if they are
    // playing. With no sessions the loop body never runs, so last() is not called on an empty
    // list.
    for (PlaybackSession *session : sessions)
        saves.push_back(session->saveProgress(session == sessions.last()));
    for (QCoro::Task<> &save : saves)
        co_await save;
}

void PlaybackSession::notify()
{
    Q_EMIT changed();
}

bool PlaybackSession::vip() const
{
    // Without a callback the account counts as free.
    return m_services.isVip && m_services.isVip();
}

void PlaybackSession::showFailure(const QString &errorText)
{
    qCWarning(lcPlayback) << "playback failed:" << errorText;
    Q_EMIT messageRequested(failureMessage(errorText), true);
}

void PlaybackSession::setVideoSurface(MpvVideoItem *surface)
{
    if (surface == m_videoSurface)
        return;
    m_videoSurface = surface;
    // A surface that arrives after the player was made is bound here; one that was there before is
    // bound by createPlayer().
    if (surface && m_player)
        surface->setPlayer(m_player);
    Q_EMIT videoSurfaceChanged();
}

void PlaybackSession::setVersionRights(const TitleModel::VersionList &versions)
{
    m_vipVersions.clear();
    m_testerLabels = versions.testerLabels;
    for (const TitleModel::VersionEntry &version : versions.versions)
        m_vipVersions.insert(version.id, version.isPublic);
    notify();
}

// ---- start ------------------------------------------------------------------------------

QCoro::Task<> PlaybackSession::start(QString label, QString key, QString version, QString requestType,
                                     qint64 startPosition, bool reconnect)
{
    const QPointer<PlaybackSession> self(this);
    if (!reconnect) {
        m_reconnectAttempts = 0;
        // Reconnects resume from this position, so a connection lost before the player reports one
        // leads back to the requested start.
        m_lastPosition = startPosition;
    }
    if (m_loading)
        co_return;  // one start at a time
    if (!reconnect)
        ++m_generation;  // a reconnect still waiting belongs to the playback being left
    // Read after the increment, so the number stands for this start. stop() and dispose() raise
    // the counter, which is how a suspended start learns that it was called off.
    const quint64 generation = m_generation;
    // Disposed of, deleted or stopped during a wait: nothing more of this start runs.
    const auto gone = [&self, generation] { return !self || !self->m_alive || self->m_generation != generation; };
    // Set before the first suspension, so that a second call arriving while this one waits is
    // turned away above.
    m_loading = true;
    m_reconnecting = reconnect;
    // The episode being left keeps its position, paused or not; its player goes quiet until
    // the stop core tears it down.
    saveProgress(true);
    cancelSubscriptions();
    // Cleared only after the save above, which writes nothing unless m_started is set. stopCore()
    // then finds it false and does not save a second time.
    m_started = false;
    if (!reconnect) {
        // A reconnect resumes the same view: its access is reused and never counted again.
        m_accessGranted = false;
        m_viewConfirmed = false;
        m_viewToken.reset();
    }
    if (m_alive)
        notify();

    // C++ allows no co_await inside a catch handler, so the exception is kept here and dealt with
    // after the block, where the stop can be awaited.
    std::exception_ptr failure;
    QElapsedTimer stopwatch;
    try {
        m_wakeLock.enable();

        // "Version A" becomes "Version_A", the form used from here on for the title's label and
        // episode maps, the cache check and the backend request.
        const QString versionName = QString(version).replace(u' ', u'_');
        const bool reuse = co_await canReuseSecureData(versionName, key);
        if (gone())
            co_return;
        stopwatch.start();
        // With reusable data both the stream record and the running engine survive, so playing the
        // same episode again, or reconnecting to it, needs no new secure data. Otherwise both go.
        co_await stopCore(!reuse, !reuse);
        if (gone())
            co_return;
        qCDebug(lcPlayback) << "start: the previous playback stopped in" << stopwatch.restart() << "ms";

        // The new version name must be in place before the lock facts are gathered, because
        // availableLabels() reads it from the field.
        m_versionName = versionName;
        m_requestType = requestType;
        m_episodeLabel = label;
        m_episodeKey = key;
        // 12-13 is remembered as episode 12, and a key without digits, such as Full, as 0.
        m_episodeNumber = firstNumber(key);
        m_introSkipped = false;
        m_tracksHandled = false;
        if (!m_alive)
            co_return;

        const bool isVip = vip();
        // An episode the episode list shows open to a free account is asked for as free: a
        // "vip" request for it would be refused.
        const LockFacts open{true, isVip, isTesterEpisode(m_testerLabels, versionName, key, label), availableLabels(),
                             isTeaser(m_title, versionName, key, m_services.bridge)};
        m_requestType = effectiveRequestType(m_requestType, isVip, isOpenToEveryone(open, key, label));

        if (isVip) {
            m_viewToken.reset();
        } else if (m_requestType == QLatin1String(FreeRequest) && !m_accessGranted) {
            const bool allowed = co_await requestAccess();
            // On a refusal requestAccess() has already shown the message, stopped the playback and
            // ended the loading state.
            if (gone() || !allowed)
                co_return;
            qCDebug(lcPlayback) << "start: access granted in" << stopwatch.restart() << "ms";
        }

        if (!reuse) {
            startEngineMeanwhile();
            co_await fetchSecureData(versionName, key);
            if (gone())
                co_return;
        } else {
            loadSkipTimes(m_secureDataRaw);
        }

        const QString streamUrl = m_services.engine.streamUrl(m_secureData->streamPath());
        const auto current = m_services.engine.currentStreamRecord();
        // On reuse the record left by the previous playback is used again, so the player gets the
        // same address and tag; without one a new record is opened.
        const StreamRecord record = reuse && current ? *current : m_services.engine.openStreamRecord(streamUrl);

        stopwatch.restart();
        createPlayer();
        if (m_alive)
            notify();
        // Connected before open(), so that errors and track lists reported early in loading are
        // not missed.
        subscribeToPlayer();
        qCDebug(lcPlayback) << "start: the player was created in" << stopwatch.restart() << "ms";
        // open() has to come after the render context exists. The wait ends as soon as the surface
        // reports ready; if it never does, the file is opened anyway once the limit has passed.
        if (m_videoSurface && !m_videoSurface->isReady()) {
            co_await waitAtMost(VideoSurfaceWaitMs, m_videoSurface.data(), &MpvVideoItem::readyChanged);
            if (gone())
                co_return;
            qCDebug(lcPlayback) << "start: the video surface was ready in" << stopwatch.restart() << "ms";
        }

        const QMap<QString, QString> headers{{QStringLiteral("X-Asset-Tag"), record.assetTag}};
        m_player->open(QUrl(record.streamUrl), headers);
        m_seekPreview.setSource(versionName + QLatin1Char('/') + key, QUrl(record.streamUrl), headers);
        co_await waitForDuration();
        if (gone())
            co_return;
        qCDebug(lcPlayback) << "start: the duration was known in" << stopwatch.elapsed() << "ms";

        // An error during a reconnect takes the player down through stopCore(), which does not
        // raise m_generation, so gone() can be false here with no player left.
        if (m_player) {
            // From here on positions may be saved, a dropped stream may be reconnected and a
            // reported position may count as recovery; all three test this flag.
            m_started = true;
            if (startPosition > 0)
                m_player->seek(startPosition);
            // A session covered while it loaded stays ready at its position without playing.
            if (!m_covered)
                m_player->play();
            notify();
            // Not awaited: the player shows once loading ends, and the count is no reason to wait.
            m_services.database.incrementViewCount(m_title.value(QStringLiteral("code")).toString());
        }
    } catch (...) {
        failure = std::current_exception();
    }

    // Whoever called this start off has already cleaned up, so its failure is neither shown nor
    // retried.
    if (failure && gone()) {
        co_return;
    } else if (failure && reconnect) {
        // The connection is still down: the next attempt, or the end of trying.
        co_await stopCore(false, false);
        // This only schedules the next attempt. m_loading is cleared below before that attempt
        // runs; otherwise start() would turn it away.
        reconnectOrGiveUp(errorText(failure));
    } else if (failure) {
        showFailure(errorText(failure));
        try {
            // The engine and any cached secure data are kept, so another try at the same episode
            // may skip the fetch.
            co_await stop(false);
        } catch (...) {
            // If even the stop throws, the session must still leave the loading state, or no later
            // start would get past the check at the top.
            if (self && m_alive) {
                m_loading = false;
                notify();
            }
            throw;
        }
        if (!self)
            co_return;
    }
    if (m_alive) {
        m_loading = false;
        notify();
    }
}

void PlaybackSession::startEngineMeanwhile()
{
    // The engine stopped with the previous playback starts again while the backend prepares
    // the secure data; configuring it then waits for that start instead of making its own.
    // Posted, so that the backend's request leaves before the runner's start call, which
    // blocks this thread until the engine listens.
    QTimer::singleShot(0, this, [this, generation = m_generation] {
        if (m_alive && m_generation == generation)  // not after a stop or dispose
            m_services.engine.ensureStarted();
    });
}

QCoro::Task<bool> PlaybackSession::canReuseSecureData(QString versionName, QString key)
{
    // The cached data fits one episode of one version only; a change of either key or version
    // means fetching anew.
    if (!(m_secureDataCached && m_secureData && m_cachedVersion == versionName && m_cachedKey == key))
        co_return false;
    const QPointer<PlaybackSession> self(this);
    // An engine that died since it was configured serves nothing: fetch anew and start it again.
    const bool answering = co_await m_services.engine.isAnswering();
    // m_secureData is tested a second time because a full stop during the wait clears it.
    if (!self || !m_alive || !answering || !m_secureData)
        co_return false;
    // The engine may serve other data since (another title's session): configure it again,
    // which sends nothing when it still has this data.
    try {
        co_await m_services.engine.configure(m_secureData->rootFolderId, m_secureData->saJsonContent);
        co_return true;
    } catch (const std::exception &error) {
        qCDebug(lcPlayback) << "the cached secure data cannot be served again:" << error.what();
        co_return false;
    }
}

QCoro::Task<bool> PlaybackSession::requestAccess()
{
    const QPointer<PlaybackSession> self(this);
    std::exception_ptr failure;
    try {
        // A refusal is thrown with the backend's reason and so takes the same way as a failed
        // call: errorText() and then failureMessage(), which has its own text for LIMIT_REACHED.
        const QJsonObject access = (co_await m_services.functions.signedCall(QStringLiteral("requestPlaybackAccess"))).toObject();
        if (!self)
            co_return false;
        // Only the boolean true allows.
        if (access.value(QStringLiteral("allowed")) != QJsonValue(true))
            throw PlainError(access.value(QStringLiteral("reason")).toString());
        const QJsonValue token = access.value(QStringLiteral("viewToken"));
        // Without a text token the playback still starts, but onPosition() then has nothing to
        // confirm and sends no confirmView request.
        m_viewToken = token.isString() ? std::optional(token.toString()) : std::nullopt;
        m_accessGranted = true;
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (m_alive)
        showFailure(errorText(failure));
    // stop() also raises m_generation, so the start waiting for this answer sees itself as called
    // off.
    co_await stop(false);
    if (!self)
        co_return false;
    m_loading = false;
    notify();
    co_return false;
}

QCoro::Task<> PlaybackSession::fetchSecureData(QString versionName, QString key)
{
    const QPointer<PlaybackSession> self(this);
    QElapsedTimer stopwatch;
    stopwatch.start();
    // The nonce from this answer has to go into the data request below, so the two calls cannot be
    // sent side by side.
    const QJsonValue challenge = co_await m_services.functions.signedCall(QStringLiteral("createPlaybackChallenge"));
    if (!self || !m_alive)
        co_return;
    const QJsonValue nonce = challenge.toObject().value(QStringLiteral("nonce"));
    if (!nonce.isString())
        throw PlainError(QStringLiteral("The playback challenge carries no nonce."));
    QJsonObject request;
    request.insert(QStringLiteral("movieId"), m_title.value(QStringLiteral("code")).toString());
    request.insert(QStringLiteral("versionName"), versionName);
    request.insert(QStringLiteral("episodeKey"), key);
    // This is the type after effectiveRequestType(): when a free account asks for a teaser as
    // "vip", "free" is sent.
    request.insert(QStringLiteral("type"), m_requestType);
    request.insert(QStringLiteral("nonce"), nonce);
    const QJsonValue answer = co_await m_services.functions.signedCall(QStringLiteral("getSecureEpisodeData"), request);
    if (!self || !m_alive)
        co_return;
    m_secureDataRaw = answer.toObject();
    m_cachedVersion = versionName;
    m_cachedKey = key;
    loadSkipTimes(m_secureDataRaw);
    m_secureData = SecureEpisodeData::fromJson(m_secureDataRaw);
    qCDebug(lcPlayback) << "start: secure data received in" << stopwatch.elapsed() << "ms";
    co_await m_services.engine.configure(m_secureData->rootFolderId, m_secureData->saJsonContent);
    if (!self)
        co_return;
    // Set last: if configure() throws, the data stored above stays unmarked and the next start
    // fetches it again.
    m_secureDataCached = true;
}

void PlaybackSession::loadSkipTimes(const QJsonObject &secureData)
{
    m_moments = SkipTimes::fromJson(secureData.value(QStringLiteral("skip_times"))).moments();
}

void PlaybackSession::createPlayer()
{
    const QString mediaTitle = m_title.value(QStringLiteral("name_vi")).toString();
    // The unique_ptr frees the player if one of the settings below throws. After release() the
    // session owns it as its QObject parent.
    std::unique_ptr<Player> player = PlayerSetup::createConfiguredPlayer(mediaTitle, m_services.fontsFolder);
    if (m_videoSurface) {
        // Binding sets the player's video output to libmpv and takes back the surface's ready
        // state, which start() then waits for.
        m_videoSurface->setPlayer(player.get());
    } else {
        // Without a surface the null output keeps libmpv from opening a window of its own.
        player->setPropertyText(QString::fromLatin1(MpvProperties::Vo), QStringLiteral("null"));
    }
    if (!m_audioOutput)
        player->setPropertyText(QString::fromLatin1(MpvProperties::Ao), QStringLiteral("null"));
    m_player = player.release();
    m_player->setParent(this);
    // The manager works on this one player, so it is made anew with each player and reset wherever
    // the player is let go.
    m_trackManager = std::make_unique<AudioSubtitleManager>(*m_player, m_services.playerSettings.preferredAudioLang());
    m_trackManager->setFontsFolder(m_services.fontsFolder);
}

void PlaybackSession::subscribeToPlayer()
{
    // The connections below all use this object as their context, so deleting it cuts them in one
    // step. The previous one must have been cancelled first, or its connections would live on
    // beside the new ones.
    m_subscriptions = new QObject(this);
    connect(m_player, &Player::bufferingChanged, m_subscriptions, [this](bool buffering) { onBuffering(buffering); });
    onBuffering(m_player->buffering());  // the signal's current value comes first
    connect(m_player, &Player::errorOccurred, m_subscriptions, [this](const QString &message) { onPlayerError(message); });
    connect(m_player, &Player::tracksChanged, m_subscriptions, [this] { onTracks(); });
    m_progressTimer.start();
    // Both flags are reset before positions are connected, so the intro is skipped and the next
    // episode started automatically at most once per player.
    m_introSkipped = false;
    m_autoNextFired = false;
    connect(m_player, &Player::positionChanged, m_subscriptions, [this](qint64 position) { onPosition(position); });
}

void PlaybackSession::cancelSubscriptions()
{
    // Deleting a null pointer does nothing, so this may be called repeatedly, as it is when
    // start() and then stopCore() both cancel.
    delete m_subscriptions;
    m_subscriptions = nullptr;
    m_progressTimer.stop();
}

QCoro::Task<> PlaybackSession::waitForDuration()
{
    const QPointer<PlaybackSession> self(this);
    // Each round ends at the interval or at durationChanged, and the player is looked up again
    // because it may be gone by then. Running out of rounds is no error: start() goes on without a
    // known duration.
    for (int poll = 0; poll < DurationPolls; ++poll) {
        if (!self || !m_alive || !m_player || m_player->duration() > 0)
            co_return;
        co_await waitAtMost(DurationPollMs, m_player, &Player::durationChanged);
    }
}

// ---- stop -------------------------------------------------------------------------------

QCoro::Task<> PlaybackSession::stop(bool full)
{
    const QPointer<PlaybackSession> self(this);
    ++m_generation;  // a reconnect still waiting is called off
    m_wakeLock.disable();
    co_await stopCore(true, full);
    if (!self)
        co_return;
    m_seekPreview.clear();
    m_trackManager.reset();
    m_viewToken.reset();
    m_viewConfirmed = false;
    m_accessGranted = false;
    m_started = false;
    if (m_alive) {
        m_loading = false;
        m_buffering = false;
        // Without a version name there are no labels and no neighbours, so playNext(),
        // playPrevious() and playLabel() do nothing until the next start.
        m_versionName.reset();
        m_episodeNumber = 0;
        m_episodeLabel.clear();
        // A duration of 0 switches both buttons off.
        updateButtons(0, 0);
        notify();
    }
}

QCoro::Task<> PlaybackSession::stopCore(bool clearStreamRecord, bool stopEngine)
{
    const QPointer<PlaybackSession> self(this);
    if (!m_episodeLabel.isEmpty() && m_player && m_started)
        saveProgress(true);  // reads the position at once; the write goes on by itself
    // Cut before the player is paused and disposed, so that what it reports while going down
    // reaches none of the handlers here.
    cancelSubscriptions();
    if (clearStreamRecord)
        m_services.engine.clearStreamRecord();
    if (m_player) {
        // A player that refuses to pause must not keep the rest of the teardown from running.
        try {
            m_player->pause();
        } catch (const std::exception &error) {
            qCDebug(lcPlayback) << "pausing the player failed:" << error.what();
        }
        m_player->dispose();
        // Possibly inside one of the player's own signals: deleted once that has returned.
        m_player->deleteLater();
        // Cleared before the engine's stop is awaited, so whatever runs during that wait finds no
        // player.
        m_player = nullptr;
    }
    m_trackManager.reset();
    if (stopEngine) {
        co_await m_services.engine.stop();
        if (!self)
            co_return;
        // The cached data goes only together with the engine that was configured with it; the
        // lighter stops leave it for canReuseSecureData().
        m_secureDataCached = false;
        m_secureData.reset();
        m_secureDataRaw = {};
        m_cachedVersion.reset();
        m_cachedKey.reset();
    }
}

void PlaybackSession::dispose()
{
    if (!m_alive)
        return;
    saveProgress(true);  // reads the position at once; the write goes on by itself
    // From here on, handlers and resumed coroutines that test m_alive return early. The position
    // was saved first, while the player was still there to be read.
    m_alive = false;
    ++m_generation;
    OpenSessions::instance().remove(this);
    cancelSubscriptions();
    m_wakeLock.disable();
    m_seekPreview.clear();
    if (m_player) {
        m_player->dispose();
        m_player->deleteLater();
        m_player = nullptr;
    }
    m_trackManager.reset();
    m_services.engine.stop();
}

void PlaybackSession::setCovered(bool covered)
{
    // The flag is kept even without a player, so that a start still loading ends paused.
    // Uncovering only clears it and does not resume playback.
    m_covered = covered;
    if (!covered || !m_player)
        return;
    m_player->pause();
    saveProgress(true);  // reads the position at once; the write goes on by itself
}

QCoro::Task<> PlaybackSession::stopAfterFailure()
{
    const QPointer<PlaybackSession> self(this);
    co_await stop(false);
    if (self)
        m_reconnectAttempts = 0;
}

// ---- player signals ---------------------------------------------------------------------

void PlaybackSession::onBuffering(bool buffering)
{
    if (m_alive && buffering != m_buffering) {
        m_buffering = buffering;
        notify();
    }
}

void PlaybackSession::onTracks()
{
    if (!m_alive || !m_trackManager || m_tracksHandled || !m_player)
        return;
    // The first lists may hold nothing but the pseudo tracks. They are passed over with
    // m_tracksHandled still false, so a later signal makes the choice.
    if (!hasRealTrack(m_player->audioTracks()) && !hasRealTrack(m_player->subtitleTracks()))
        return;
    // Set before the choice, so that a tracksChanged caused by the choice itself would not start
    // another one.
    m_tracksHandled = true;
    m_trackManager->chooseTracks();
    if (vip() && m_services.playerSettings.autoFullscreen())
        Q_EMIT fullScreenRequested();
}

void PlaybackSession::onPlayerError(const QString &message)
{
    if (!m_alive)
        return;
    const QString lower = message.toLower();
    // Hardware decoding that is not available: the player falls back to software decoding.
    // The first four are the Windows drivers' words, the others those of Linux's.
    for (const char *hardwareWarning : {"hwaccel", "d3d11", "nvdec", "hevc", "avhwdevicecontext", "cuda", "vaapi", "vdpau"}) {
        if (lower.contains(QLatin1String(hardwareWarning)))
            return;
    }
    // A seek whose position has not been reported yet (its reading is what failed, often
    // enough) is where the user wants to be.
    if (m_player)
        rememberPosition(m_player->targetPosition());
    // One broken stream reports several errors; the first decides, the player goes anyway.
    cancelSubscriptions();

    // A playback that never got past its first frame has a broken stream, not a dropped
    // connection: reconnecting would fetch the same bytes.
    if (m_started && m_player && m_player->hasPlayed()) {
        // The failed player stays until the reconnect's start() or the final stop takes it down.
        // With its subscriptions cut, it cannot trigger a second reconnect.
        reconnectOrGiveUp(message);
    } else if (m_reconnecting) {
        // The stream is still down while a reconnect loads: its player goes, and the start
        // waiting for it ends by itself.
        stopCore(false, false);
        // The attempt count goes on from the earlier failures, since no recovered position has
        // reset it.
        reconnectOrGiveUp(message);
    } else {
        showFailure(message);
        // Not awaited, as this is a plain signal handler; the stop finishes by itself.
        stop(false);
    }
}

void PlaybackSession::reconnectOrGiveUp(const QString &message)
{
    // The count covers failures in a row: onPosition() resets it once playback has recovered, and
    // a start that is no reconnect does so too.
    if (m_reconnectAttempts >= ReconnectLimit) {
        showFailure(message);
        stopAfterFailure();
        return;
    }
    const int attempt = ++m_reconnectAttempts;
    const int unit = int(m_reconnectUnit.count());
    // The wait doubles with each attempt. With a unit of 1000 ms, attempt 1 waits 2000 to 2999 ms
    // and attempt 3 waits 8000 to 8999 ms. The random part keeps clients that lost the same server
    // from all returning at the same moment.
    const int delayMs = (1 << attempt) * unit + int(QRandomGenerator::global()->bounded(unit));
    qCWarning(lcPlayback).noquote() << QStringLiteral("⚡ Cảnh báo: Rớt luồng mạng. Tự động kết nối lại lần %1/%2 sau %3ms...")
                                           .arg(attempt)
                                           .arg(ReconnectLimit)
                                           .arg(delayMs);
    reconnectAfter(delayMs);
}

QCoro::Task<> PlaybackSession::reconnectAfter(int delayMs)
{
    const QPointer<PlaybackSession> self(this);
    const quint64 generation = m_generation;
    co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    // Disposed of, closed, or another episode started meanwhile: nothing to reconnect.
    if (!self || !m_alive || generation != m_generation)
        co_return;
    // The final true keeps the attempt count, the granted access and the view token. start() takes
    // its texts by value, so its own resets of these fields cannot change what was passed.
    co_await start(m_episodeLabel, m_episodeKey, m_versionName.value_or(QString()), m_requestType, m_lastPosition, true);
}

void PlaybackSession::onPosition(qint64 position)
{
    if (!m_alive || !m_player)
        return;
    // Done before the duration is looked at, so that a reconnect has a position to return to even
    // when the duration is unknown.
    rememberPosition(position);
    // Playing again: only consecutive failures count. A rebuilt player reports its first
    // position while it still loads; that is no recovery yet.
    if (m_reconnectAttempts > 0 && m_started && !m_buffering)
        m_reconnectAttempts = 0;
    const qint64 duration = m_player->duration();
    // With a duration of 0 the next-episode rule would hold from the very start: position 0 is
    // already past 0 - 90 s.
    if (duration == 0)
        return;

    const bool isVip = vip();
    const PlayerSettings &settings = m_services.playerSettings;
    if (isVip && settings.skipIntro() && !m_introSkipped && m_tracksHandled && m_moments.introEnd > 0
        && m_moments.inIntro(position)) {
        // With the default window, a position of 1 s jumps to 90 s. The flag is set so that a user
        // who seeks back into the intro is not thrown out of it again.
        m_introSkipped = true;
        m_player->seek(m_moments.introEnd);
    }
    if (isVip && settings.autoPlayNext() && !m_autoNextFired && neighbourEpisode(true)
        && m_moments.pastNextPoint(position, duration)) {
        // Set before playNext(), so that a next episode that cannot start is tried once, with one
        // notice, rather than at every position. For 1500 s and the default offset of 90 s this
        // happens at 1410 s.
        m_autoNextFired = true;
        playNext();
        return;  // the player of this position is gone
    }
    updateButtons(position, duration);

    if (!m_viewConfirmed && m_viewToken && viewCounts(position)) {
        // Set before the request is answered, so that the positions that follow do not send it
        // again. A failed confirmation is not repeated for this view.
        m_viewConfirmed = true;
        confirmView(*m_viewToken);
    }
}

void PlaybackSession::rememberPosition(qint64 position)
{
    // Positions up to 0.1 s are ignored, so that a rebuilt player starting near zero does not
    // overwrite the point to resume from.
    if (position > 100'000)
        m_lastPosition = position;
}

void PlaybackSession::updateButtons(qint64 position, qint64 duration)
{
    bool skip = false;
    bool next = false;
    if (duration > 0) {
        const bool isVip = vip();
        const PlayerSettings &settings = m_services.playerSettings;
        // A button is offered only where the automatic action does not apply: to free accounts,
        // and to VIP accounts that have switched that setting off.
        skip = !(isVip && settings.skipIntro()) && m_moments.inIntro(position);
        next = !(isVip && settings.autoPlayNext()) && neighbourEpisode(true) && m_moments.pastNextPoint(position, duration);
    }
    if (skip != m_skipIntroButton || next != m_nextEpisodeButton) {
        m_skipIntroButton = skip;
        m_nextEpisodeButton = next;
        Q_EMIT buttonsChanged();
    }
}

QCoro::Task<> PlaybackSession::confirmView(QString viewToken)
{
    // Only the account's counter is touched afterwards, whatever became of this session.
    const QPointer<AuthService> account(&m_services.account);
    // Read before the wait, because the count may change while the request is under way; the
    // account is handed the value from the moment of sending.
    const int viewsWhenSent = m_services.account.viewsToday();
    try {
        QJsonObject request;
        request.insert(QStringLiteral("viewToken"), viewToken);
        co_await m_services.functions.signedCall(QStringLiteral("confirmView"), request);
        if (account)
            account->countConfirmedView(viewsWhenSent);
    } catch (const std::exception &error) {
        qCDebug(lcPlayback) << "confirmView failed:" << error.what();
    }
}

// ---- progress ---------------------------------------------------------------------------

QCoro::Task<> PlaybackSession::saveProgress(bool force)
{
    // An unforced save, as made by the timer, requires a playing player; a forced one also takes
    // the position of a paused player.
    if (!m_player || !m_started || m_episodeLabel.isEmpty() || !(force || m_player->playing()))
        co_return;
    // Everything is read before the first suspension, so callers may take the player down right
    // after calling this. Nothing after the write touches a member, so no check for a deleted
    // session is needed.
    const qint64 position = m_player->position();
    const qint64 duration = m_player->duration();
    if (!worthSaving(position, duration))
        co_return;
    try {
        // Stored in whole seconds: 754,900,000 microseconds become 754, and resume() turns that
        // back into 754,000,000.
        co_await m_services.database.saveProgress(m_episodeLabel, position / Second,
                                                  m_title.value(QStringLiteral("code")).toString(), m_versionName);
    } catch (const std::exception &error) {
        qCDebug(lcPlayback) << "progress not saved:" << error.what();
    }
}

// ---- episodes ---------------------------------------------------------------------------

QStringList PlaybackSession::availableLabels() const
{
    if (!m_versionName)
        return {};
    return PlaybackRules::availableLabels(m_title, *m_versionName, m_services.bridge);
}

std::optional<Episode> PlaybackSession::neighbourEpisode(bool forward) const
{
    if (!m_versionName)
        return std::nullopt;
    return PlaybackRules::neighbourEpisode(availableLabels(), m_episodeLabel, m_episodeNumber, forward);
}

bool PlaybackSession::isEpisodeLocked(const QString &key, const QString &label) const
{
    const QString version = m_versionName.value_or(QString());
    LockFacts facts;
    facts.vipOnlyVersion = m_vipVersions.value(version, false);
    // Returning here spares open versions the reading of the title's JSON columns, which the facts
    // below require.
    if (!facts.vipOnlyVersion)
        return false;
    facts.vip = vip();
    facts.tester = isTesterEpisode(m_testerLabels, version, key, label);
    facts.availableLabels = availableLabels();
    facts.teaser = isTeaser(m_title, version, key, m_services.bridge);
    return PlaybackRules::isEpisodeLocked(facts, key, label);
}

void PlaybackSession::playNext()
{
    playNeighbour(true);
}

void PlaybackSession::playPrevious()
{
    playNeighbour(false);
}

void PlaybackSession::playNeighbour(bool forward)
{
    const auto episode = neighbourEpisode(forward);
    if (!episode)
        return;
    if (isEpisodeLocked(episode->key, episode->label)) {
        Q_EMIT noticeRequested(forward ? QStringLiteral("Tập tiếp theo dành cho VIP. Vui lòng nâng cấp.")
                                       : QStringLiteral("Tập trước đó dành cho VIP. Vui lòng nâng cấp."));
        return;
    }
    // The current request type carries over, and start() fits it to the new episode through
    // effectiveRequestType().
    start(episode->label, episode->key, m_versionName.value_or(QString()), m_requestType);
}

void PlaybackSession::playLabel(const QString &label)
{
    if (!m_versionName)
        return;
    const QString key = keyOfLabel(label);
    const QStringList labels = availableLabels();
    // "Tập 5" is accepted if the version lists either 5 or the full label; labels the version does
    // not have are ignored.
    if (!labels.contains(key) && !labels.contains(label))
        return;
    if (isEpisodeLocked(key, label)) {
        Q_EMIT noticeRequested(QStringLiteral("Tập phim này dành cho VIP. Vui lòng nâng cấp."));
        return;
    }
    start(label, key, *m_versionName, m_requestType);
}

void PlaybackSession::resume(const QString &episodeLabel, const QString &versionId, qint64 positionSeconds)
{
    if (!m_services.account.signedIn()) {
        Q_EMIT noticeRequested(QStringLiteral("Vui lòng đăng nhập để xem tiếp."));
        return;
    }
    // Without a version the label is looked up in the version now playing, under the rules of
    // playLabel(), locks included.
    if (versionId.isEmpty()) {
        playLabel(episodeLabel);
        return;
    }
    const ResumePrompt::Choice choice = ResumePrompt::choice(m_title, versionId, episodeLabel, m_services.bridge);
    // The stored position is in seconds, while start() and the player count in microseconds.
    start(episodeLabel, choice.key, versionId, choice.requestType, positionSeconds * Second);
}

void PlaybackSession::skipIntro()
{
    // An end of 0 means that the episode has no intro window; seeking there would throw the user
    // back to the beginning.
    if (m_player && m_moments.introEnd > 0)
        m_player->seek(m_moments.introEnd);
}
