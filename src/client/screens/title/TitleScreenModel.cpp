/*
 * Loads one title and holds the state its screen shows, from playback session to resume offer.
 * Both open and switchTitle lead to load, which finds the title, follows the user's document, puts
 * a new session in place, fills the episode panel and then reads the favourite flag, related parts
 * and progress. Taps in the panel come back as signals that start an episode or switch the title,
 * and session changes are passed on to the panel. Coroutines may resume after the screen is gone
 * or another load has begun, so they check a QPointer to the screen, and the loading ones also
 * compare m_generation, before they store results.
 */
#include "screens/title/TitleScreenModel.h"

#include "common/Clock.h"
#include "common/VietnamTime.h"
#include "data/DatabaseService.h"
#include "data/TitleModel.h"
#include "playback/PlaybackRules.h"
#include "playback/PlaybackSession.h"
#include "playback/Player.h"
#include "playback/ResumePrompt.h"
#include "screens/title/TitleScreenRules.h"
#include "services/AuthService.h"
#include "services/DocumentSubscription.h"
#include "services/SecurityBridge.h"

#include <QJsonObject>

#include <algorithm>

namespace {

TitleScreenServices &sharedServices()
{
    static TitleScreenServices services;
    return services;
}

QString textOf(const QVariantMap &row, const char *key)
{
    return row.value(QLatin1String(key)).toString();
}

// The title as the screen shows it: the decoded fields (protected texts opened) over the
// row or record they came from, which keeps what the decoding does not carry (the group
// name of the season label).
MovieRow shownTitle(const QVariantMap &source, const TitleDetail &decoded)
{
    MovieRow title = source;
    const QVariantMap fields = TitleModel::titleToMap(decoded);
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        title.insert(it.key(), it.value());
    return title;
}

}

TitleScreenModel::TitleScreenModel(QObject *parent)
    : TitleScreenModel(sharedServices(), parent)
{
}

TitleScreenModel::TitleScreenModel(const TitleScreenServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
    // The account decides both the panel's locks and several properties here, so the panel gets
    // the new VIP state before QML is told to read again.
    if (m_services.auth)
        connect(m_services.auth, &AuthService::changed, this, [this] {
            m_episodes.setVip(vip());
            Q_EMIT changed();
        });
    connect(&m_episodes, &EpisodePanelModel::episodeStartRequested, this,
            [this](const QString &versionId, bool vipVersion, const QString &key, const QString &label, qint64 start) {
                startEpisode(versionId, vipVersion, key, label, start);
            });
    connect(&m_episodes, &EpisodePanelModel::titleSwitchRequested, this, &TitleScreenModel::switchTitle);
    connect(&m_episodes, &EpisodePanelModel::vipRequired, this, &TitleScreenModel::vipRequired);
    if (m_services.database)
        connect(m_services.database, &DatabaseService::catalogueChanged, this, [this] { followProgress(); });
    m_viewDayTimer.setSingleShot(true);
    connect(&m_viewDayTimer, &QTimer::timeout, this, &TitleScreenModel::onViewDayTimer);
}

TitleScreenModel::~TitleScreenModel()
{
    // This runs before the members and child objects are destroyed. After close the pointer is
    // null, and the ending coroutine disposes of the session instead.
    if (m_session)
        m_session->dispose();
}

void TitleScreenModel::setServices(const TitleScreenServices &services)
{
    // Each model copies the services when it is built, so this reaches only models created later.
    // Loading uses the database and the bridge without a null check; the other services may be
    // left out.
    sharedServices() = services;
}

bool TitleScreenModel::signedIn() const
{
    return m_services.auth && m_services.auth->signedIn();
}

bool TitleScreenModel::vip() const
{
    return m_services.auth && m_services.auth->isVip();
}

QVariantList TitleScreenModel::linkedTitles() const
{
    QVariantList rows;
    for (const MovieRow &row : m_linked)
        rows << row;
    return rows;
}

QVariantList TitleScreenModel::formatChips() const
{
    return TitleScreenRules::formatChips(textOf(m_title, "format"), textOf(m_title, "f_audio"), textOf(m_title, "f_video"));
}

QStringList TitleScreenModel::genres() const
{
    return TitleScreenRules::genres(textOf(m_title, "genres"));
}

QString TitleScreenModel::statusKind() const
{
    return TitleScreenRules::statusKind(textOf(m_title, "status"));
}

QString TitleScreenModel::seasonChip() const
{
    return TitleScreenRules::seasonChipText(m_title);
}

QString TitleScreenModel::progressChip() const
{
    if (m_title.isEmpty() || !m_services.bridge)
        return {};
    const QString text = TitleModel::episodeProgressText(m_title, *m_services.bridge);
    // These two texts tell nothing about episode progress, so the chip stays empty for them.
    return text == QLatin1String("Movie") || text == QLatin1String("Full") ? QString() : text;
}

QString TitleScreenModel::viewsText() const
{
    // Without an account service the count is taken as zero views used.
    return TitleScreenRules::remainingViewsText(m_services.auth ? m_services.auth->viewsToday() : 0);
}

bool TitleScreenModel::viewsExhausted() const
{
    return TitleScreenRules::remainingViews(m_services.auth ? m_services.auth->viewsToday() : 0) == 0;
}

bool TitleScreenModel::preparing() const
{
    return m_session && m_session->loading();
}

bool TitleScreenModel::playerShown() const
{
    // The loading test keeps this and preparing from being true together.
    return m_session && m_session->player() && !m_session->loading();
}

qreal TitleScreenModel::mediaWidth(qreal windowWidth)
{
    return TitleScreenRules::mediaWidth(windowWidth);
}

bool TitleScreenModel::twoColumnBody(qreal pageWidth)
{
    return TitleScreenRules::twoColumnBody(pageWidth);
}

void TitleScreenModel::open(const QVariantMap &row, const QString &code)
{
    m_openRow = row;
    m_openCode = code;
    // The task is not awaited: a QCoro task runs at once up to its first wait and then goes on by
    // itself.
    load(false);
}

QCoro::Task<std::optional<MovieRow>> TitleScreenModel::findTitle(QString &error)
{
    const SecurityBridge &bridge = *m_services.bridge;
    // A row wins over a code and needs no read. runSwitch relies on this: it replaces m_openRow
    // but leaves m_openCode as it was.
    if (!m_openRow.isEmpty())
        co_return shownTitle(m_openRow, TitleModel::decodeTitle(m_openRow, bridge));
    const QPointer<TitleScreenModel> self(this);
    // Copied before the first wait, since the members may be gone when the coroutine resumes.
    const QString code = m_openCode;
    std::optional<MovieRow> row;
    try {
        row = co_await m_services.database->titleByCode(code);
    } catch (const std::exception &) {
        row.reset();  // a failed local read counts as none
    }
    if (row)
        co_return shownTitle(*row, TitleModel::decodeTitle(*row, bridge));
    // self is tested first because m_services belongs to the screen. An empty code is not sent to
    // the backend.
    if (!self || !m_services.fetchTitle || code.isEmpty())
        co_return std::nullopt;
    try {
        const QJsonArray records = co_await m_services.fetchTitle(code);
        if (self && !records.isEmpty()) {
            const QJsonObject record = records.first().toObject();
            co_return shownTitle(record.toVariantMap(), TitleModel::decodeTitle(record, bridge));
        }
    } catch (const std::exception &failure) {
        // Only a failed fetch replaces the text; an empty answer leaves the caller's "not found"
        // wording in place.
        error = QString::fromUtf8(failure.what());
    }
    co_return std::nullopt;
}

QCoro::Task<> TitleScreenModel::load(bool titleSwitch)
{
    const QPointer<TitleScreenModel> self(this);
    // Raising the number makes every load still waiting out of date: after its wait it finds a
    // different value and returns without storing its title.
    const quint64 generation = ++m_generation;
    // On a switch, runSwitch has already set the flag and told QML.
    if (!titleSwitch) {
        m_loading = true;
        Q_EMIT changed();
    }
    QString error = QStringLiteral("Không tìm thấy dữ liệu phim.");
    const std::optional<MovieRow> row = co_await findTitle(error);
    if (!self || generation != m_generation)
        co_return;
    if (!row) {
        m_loading = false;
        m_loadFailed = true;
        Q_EMIT changed();
        Q_EMIT message(QStringLiteral("Lỗi tải phim: ") + error, true);
        co_return;
    }
    m_title = *row;
    m_loadFailed = false;
    watchUserDocument();

    const TitleModel::VersionList versions = TitleModel::versionList(m_title, *m_services.bridge);
    // Without a factory there is no session: the title is still shown, but startEpisode and
    // acceptResume then do nothing.
    replaceSession(m_services.createSession ? m_services.createSession(m_title, this) : nullptr);
    if (m_session)
        m_session->setVersionRights(versions);
    m_episodes.setVip(vip());
    m_episodes.setTitle(m_title, versions);
    // The new session has not signalled a change yet, so its state is handed to the panel
    // directly.
    onSessionChanged();
    // Cleared before the remaining reads, so the title can be shown while they run. From here on
    // followProgress also reacts to catalogue changes.
    m_loading = false;
    Q_EMIT changed();
    co_await readAround(generation);
}

// The favourite flag, the related parts and the progress; each task is awaited before the
// next starts, so none outlives the screen's wait for it.
QCoro::Task<> TitleScreenModel::readAround(quint64 generation)
{
    const QPointer<TitleScreenModel> self(this);
    DatabaseService &database = *m_services.database;
    m_favouriteBusy = true;
    m_linkedLoading = true;
    Q_EMIT changed();
    const QString code = this->code();
    const QString linked = textOf(m_title, "linked");
    // "[]" is an empty JSON list, so there is nothing to look up.
    const bool hasLinked = !linked.isEmpty() && linked != QLatin1String("[]");
    try {
        QList<MovieRow> relatedRows;
        if (hasLinked)
            relatedRows = co_await database.relatedTitles(linked, code);
        // Tested after each wait: the members below may belong to a destroyed screen or to a newer
        // title.
        if (!self || generation != m_generation)
            co_return;
        const TitleProgress progress = co_await readProgress();
        if (!self || generation != m_generation)
            co_return;
        // Asked for after the waits, so that it reflects the account and the local data at this
        // moment.
        m_isFavourite = signedIn() && database.isFavourite(code);
        m_linked = relatedRows;
        m_episodes.setSeasons(relatedRows);
        showProgress(progress);
        const std::optional<ProgressRow> &latestRow = progress.latest;
        // m_resumeOffered limits the offer to one per opened title, even when the title is loaded
        // again; runSwitch clears it for the next title.
        if (latestRow && ResumePrompt::shouldOffer(*latestRow, m_resumeOffered)) {
            m_resumeOffered = true;
            m_resume = Resume{latestRow->value(QStringLiteral("episode_label")).toString(),
                              latestRow->value(QStringLiteral("version_id")).toString(),
                              latestRow->value(QStringLiteral("last_position")).toLongLong()};
            m_resumeText = ResumePrompt::text(m_resume->episodeLabel, m_resume->versionId, m_resume->positionSeconds);
        }
    } catch (const std::exception &) {
        if (!self)
            co_return;
    }
    // Reached after a failed read too. toggleFavourite ignores taps while m_favouriteBusy is set,
    // so leaving it set would keep the button dead.
    m_favouriteBusy = false;
    m_linkedLoading = false;
    Q_EMIT changed();
}

// Reads nothing of the screen after its first wait, so it may outlive it.
QCoro::Task<TitleScreenModel::TitleProgress> TitleScreenModel::readProgress()
{
    DatabaseService &database = *m_services.database;
    const QString code = this->code();
    const QList<TitleModel::VersionEntry> versions = TitleModel::versionList(m_title, *m_services.bridge).versions;
    TitleProgress progress;
    progress.latest = co_await database.latestProgress(code);
    // The reads run one after another. A version without progress adds no entry, so the positions
    // in perVersion do not match those in versions.
    for (const TitleModel::VersionEntry &version : versions) {
        if (const auto row = co_await database.progressOf(code, version.id))
            progress.perVersion << *row;
    }
    co_return progress;
}

void TitleScreenModel::showProgress(const TitleProgress &progress)
{
    m_episodes.setProgress(progress.latest, progress.perVersion);
    onSessionChanged();  // an episode playing now stays the last watched one
}

// Every save of a position (the player's, every 30 s and when it stops) ends in a change of
// the catalogue: the panel then resumes the last watched episode where it was left.
QCoro::Task<> TitleScreenModel::followProgress()
{
    if (m_loading || m_title.isEmpty())
        co_return;  // the load reads the progress itself
    const QPointer<TitleScreenModel> self(this);
    // Taken without raising it: this read must not cancel a load, but a load that starts meanwhile
    // makes its result out of date.
    const quint64 generation = m_generation;
    try {
        const TitleProgress progress = co_await readProgress();
        if (self && generation == m_generation)
            showProgress(progress);
    } catch (const std::exception &) {
        // a failed read leaves the marks as they were
    }
}

// The arguments are taken by value so that they live in the coroutine until the start has
// finished; references from the panel's signal would end with the emission.
QCoro::Task<> TitleScreenModel::startEpisode(QString versionId, bool vipVersion, QString key, QString label,
                                             qint64 startSeconds)
{
    if (!signedIn()) {
        Q_EMIT message(QStringLiteral("Vui lòng đăng nhập để xem phim."), false);
        co_return;
    }
    if (!m_session)
        co_return;
    Q_EMIT scrollToTopRequested();
    const QString requestType = QString::fromLatin1(vipVersion ? PlaybackRules::VipRequest : PlaybackRules::FreeRequest);
    // The panel counts the start position in seconds; the factor turns it into the unit the
    // session takes.
    co_await m_session->start(label, key, versionId, requestType, startSeconds * PlaybackRules::Second);
}

void TitleScreenModel::toggleFavourite()
{
    // The busy flag is set from the beginning until readAround ends, so a tap cannot act on a
    // favourite state that is not known yet. It also holds back a second tap while a toggle is
    // running.
    if (m_title.isEmpty() || m_favouriteBusy)
        return;
    if (!signedIn()) {
        Q_EMIT message(QStringLiteral("Vui lòng đăng nhập để sử dụng tính năng này."), false);
        return;
    }
    runToggle();
}

QCoro::Task<> TitleScreenModel::runToggle()
{
    const QPointer<TitleScreenModel> self(this);
    m_favouriteBusy = true;
    Q_EMIT changed();
    // Fixed before the wait. The service is given the old state, and the shown flag changes only
    // once the call has succeeded, so a failure leaves it as it was.
    const bool wanted = !m_isFavourite;
    QString failure;
    try {
        co_await m_services.database->toggleFavourite(code(), m_isFavourite, userId());
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (failure.isEmpty())
        m_isFavourite = wanted;
    m_favouriteBusy = false;
    Q_EMIT changed();
    if (!failure.isEmpty())
        Q_EMIT message(failure, true);
}

void TitleScreenModel::tapCover()
{
    Q_EMIT message(QStringLiteral("Vui lòng chọn một tập ở bên dưới."), false);
}

void TitleScreenModel::switchTitle(const QVariantMap &row)
{
    runSwitch(row);
}

QCoro::Task<> TitleScreenModel::runSwitch(QVariantMap row)
{
    const QPointer<TitleScreenModel> self(this);
    // The old session stops, with its position saved, before anything is cleared; load later
    // replaces it. If that save sets off followProgress, a result arriving late is dropped,
    // because load raises the generation.
    if (m_session)
        co_await m_session->stop(true);
    if (!self)
        co_return;
    // Everything tied to the old title is reset before the signal, so QML does not show its
    // favourite flag, related parts or resume offer while the next title loads.
    m_loading = true;
    m_openRow = row;
    m_isFavourite = false;
    m_linked.clear();
    m_resumeOffered = false;
    m_resume.reset();
    Q_EMIT changed();
    Q_EMIT scrollToTopRequested();
    co_await load(true);
}

void TitleScreenModel::acceptResume()
{
    if (!m_resume || !m_session)
        return;
    // Copied because the reset destroys the stored offer. The offer is gone from the screen before
    // playback starts, and a second tap finds nothing to accept.
    const Resume resume = *m_resume;
    m_resume.reset();
    Q_EMIT changed();
    Q_EMIT scrollToTopRequested();
    m_session->resume(resume.episodeLabel, resume.versionId, resume.positionSeconds);
}

void TitleScreenModel::declineResume()
{
    m_resume.reset();
    Q_EMIT changed();
}

void TitleScreenModel::pauseWhileCovered()
{
    if (m_session)
        m_session->setCovered(true);
}

void TitleScreenModel::uncover()
{
    if (m_session)
        m_session->setCovered(false);
}

void TitleScreenModel::close()
{
    if (!m_session)
        return;
    // The member is cleared first: QML sees the player gone at once, a second close returns early,
    // and the destructor leaves the session to the coroutine below.
    PlaybackSession *session = m_session;
    m_session = nullptr;
    Q_EMIT changed();
    // The stop saves the position; the session goes once it has finished.
    [](PlaybackSession *ending) -> QCoro::Task<> {
        // The session comes in as a parameter, which is kept in the coroutine. A capture would
        // live in the temporary lambda, which is gone after this statement. alive turns null if
        // the session is deleted during the stop, for example along with its parent.
        const QPointer<PlaybackSession> alive(ending);
        co_await ending->stop(true);
        if (alive) {
            ending->dispose();
            ending->deleteLater();
        }
    }(session);
}

void TitleScreenModel::watchUserDocument()
{
    // Each load subscribes anew. Deleting the old subscription also removes its connections, so no
    // late snapshot can reach the fields cleared here.
    delete m_userDocument;
    m_userFields.clear();
    m_viewDayTimer.stop();
    const QString uid = userId();
    // Only a signed-in user with a subscription has an answer to wait for; otherwise the notice is
    // ready at once.
    m_noticeLoading = !uid.isEmpty() && m_services.subscribeUserDocument;
    if (!m_noticeLoading)
        return;
    m_userDocument = m_services.subscribeUserDocument(uid, this);
    connect(m_userDocument, &DocumentSubscription::snapshotChanged, this, [this](const DocumentSnapshot &snapshot) {
        // A missing document leaves the view count untouched but still ends the wait, as a failure
        // does below.
        if (snapshot.exists) {
            m_userFields = snapshot.fields.toVariantMap();
            applyViewsToday();
        }
        m_noticeLoading = false;
        Q_EMIT changed();
    });
    connect(m_userDocument, &DocumentSubscription::failed, this, [this] {
        m_noticeLoading = false;
        Q_EMIT changed();
    });
}

void TitleScreenModel::applyViewsToday()
{
    // The day is stored with the count so that onViewDayTimer can tell when the count is out of
    // date. The fields themselves are not read again: the same document is judged against the new
    // time.
    m_viewDay = VietnamTime::dayKey(Clock::nowMs());
    if (m_services.auth)
        m_services.auth->setViewsToday(TitleScreenRules::viewsToday(m_userFields, Clock::nowUtc()));
    armViewDayTimer();
}

void TitleScreenModel::armViewDayTimer()
{
    // A suspended machine's timers stand still, so the day is looked at every minute too.
    const qint64 untilNextDay = VietnamTime::msUntilNextDay(Clock::nowMs());
    // With five hours left the timer runs 60 000 ms, with 20 s left 20 000 ms. The cap also makes
    // the value fit an int.
    m_viewDayTimer.start(Clock::delayMs(int(std::min<qint64>(untilNextDay, 60'000))));
}

void TitleScreenModel::onViewDayTimer()
{
    // A timer may fire a little early: the views change once the day has.
    if (VietnamTime::dayKey(Clock::nowMs()) != m_viewDay)
        applyViewsToday();
    else
        armViewDayTimer();
}

void TitleScreenModel::replaceSession(PlaybackSession *session)
{
    if (m_session) {
        m_session->dispose();
        // deleteLater waits for the event loop, so a call of the old session that is still on the
        // stack can return first.
        m_session->deleteLater();
    }
    m_session = session;
    if (!m_session)
        return;
    connect(m_session, &PlaybackSession::changed, this, &TitleScreenModel::onSessionChanged);
    connect(m_session, &PlaybackSession::messageRequested, this, &TitleScreenModel::message);
}

void TitleScreenModel::onSessionChanged()
{
    EpisodePanelModel::Session facts;
    if (m_session) {
        facts.hasPlayer = m_session->player() != nullptr;
        // A session may have a player without having started, so the two facts are passed
        // separately.
        facts.playing = facts.hasPlayer && m_session->started();
        facts.preparing = m_session->loading();
        facts.code = m_session->title().value(QStringLiteral("code")).toString();
        facts.version = m_session->versionNameText();
        facts.episodeLabel = m_session->episodeLabel();
    }
    // Without a session the default facts go out, which clears what the panel held of an earlier
    // one.
    m_episodes.setSession(facts);
    Q_EMIT changed();
}

QString TitleScreenModel::code() const
{
    return textOf(m_title, "code");
}

QString TitleScreenModel::userId() const
{
    // Without an account service the id is empty, which watchUserDocument treats as signed out.
    return m_services.auth ? m_services.auth->uid() : QString();
}
