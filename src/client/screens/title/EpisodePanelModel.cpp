/*
 * Holds the state of one title's episode panel and derives the displayed lists from it on each
 * read. The setters store the title, seasons, progress, session and VIP state and emit changed(),
 * the one notify signal of all properties, after which groups() and the other getters compute
 * afresh. Taps come back through chooseSeason() and activate(), which check the state and then ask
 * for a title switch, a VIP account or a playback by signal. The watched sets and the last episode
 * are fed by stored progress, by the session and by taps alike.
 */
#include "screens/title/EpisodePanelModel.h"

#include "playback/PlaybackRules.h"
#include "screens/title/EpisodePanelRules.h"

using namespace EpisodePanelRules;

EpisodePanelModel::EpisodePanelModel(QObject *parent)
    : QObject(parent)
{
}

// Call this before setSeasons() and setProgress() for the same title: it resets the seasons to
// those derived from the title alone and clears the marks. The session, the VIP state and the
// width belong to no title and are kept. Without a default version the selection is -1, for which
// selectedVersion() returns null.
void EpisodePanelModel::setTitle(const MovieRow &title, const TitleModel::VersionList &versions)
{
    m_title = title;
    m_versions = versions;
    m_seasons = EpisodePanelRules::seasons(title, {});
    m_selected = TitleModel::defaultVersionIndex(versions.versions).value_or(-1);
    m_newestFirst = true;
    m_expanded = false;
    m_watched.clear();
    m_lastKey.clear();
    m_lastVersion.reset();
    m_lastPosition.reset();
    m_loading = false;
    Q_EMIT changed();
}

void EpisodePanelModel::setSeasons(const QList<MovieRow> &related)
{
    m_seasons = EpisodePanelRules::seasons(m_title, related);
    Q_EMIT changed();
}

void EpisodePanelModel::setProgress(const std::optional<ProgressRow> &latest, const QList<ProgressRow> &perVersion)
{
    // No latest row, or one whose label yields no key, leaves the last episode as it was, for
    // instance as the session has set it.
    if (latest) {
        const QString key = PlaybackRules::keyOfLabel(latest->value(QStringLiteral("episode_label")).toString()).trimmed();
        if (!key.isEmpty()) {
            m_lastKey = key;
            m_lastVersion = latest->value(QStringLiteral("version_id")).toString();
            m_lastPosition = latest->value(QStringLiteral("last_position")).toLongLong();
        }
    }
    // Adds to the sets rather than replacing them, so episodes already marked by a tap or by the
    // session stay watched when the stored progress arrives later.
    for (const ProgressRow &row : perVersion)
        m_watched[row.value(QStringLiteral("version_id")).toString()].unite(watchedKeys(row));
    Q_EMIT changed();
}

void EpisodePanelModel::setSession(const Session &session)
{
    m_session = session;
    const QString key = PlaybackRules::keyOfLabel(session.episodeLabel).trimmed();
    // A session without a code counts as this title's. One with another title's code is still
    // stored, because the tooltip and activate() need it, but it leaves no marks here.
    if (!key.isEmpty() && !session.version.isEmpty() && (session.code.isEmpty() || session.code == titleCode())) {
        markWatched(session.version, key);
        // The version counts too: the same key in another version is a different episode, and its
        // start position is not carried over.
        if (key != m_lastKey || m_lastVersion != session.version)
            m_lastPosition.reset();  // the position known belongs to another episode
        m_lastKey = key;
        m_lastVersion = session.version;
    }
    Q_EMIT changed();
}

void EpisodePanelModel::setVip(bool vip)
{
    if (m_vip == vip)
        return;
    m_vip = vip;
    Q_EMIT changed();
}

QString EpisodePanelModel::seasonLabel() const
{
    return TitleModel::seasonLabel(m_title);
}

QVariantList EpisodePanelModel::seasonItems() const
{
    QVariantList items;
    for (const MovieRow &row : m_seasons) {
        items.append(QVariantMap{{QStringLiteral("label"), TitleModel::seasonLabel(row)},
                                 {QStringLiteral("current"), row.value(QStringLiteral("code")).toString() == titleCode()}});
    }
    return items;
}

QString EpisodePanelModel::seasonTooltip() const
{
    return m_session.playing ? QStringLiteral("Vui lòng dừng phim để chuyển phần") : QStringLiteral("Chọn phần khác");
}

QVariantList EpisodePanelModel::tabs() const
{
    QVariantList items;
    // The tab's "vip" entry comes from isPublic, the same field activate() passes on as
    // vipVersion.
    for (const TitleModel::VersionEntry &version : m_versions.versions)
        items.append(QVariantMap{{QStringLiteral("text"), tabText(version)}, {QStringLiteral("vip"), version.isPublic}});
    return items;
}

void EpisodePanelModel::setSelectedTab(int index)
{
    // Choosing the current tab again returns here, so its order and expansion are not reset.
    if (index == m_selected || index < 0 || index >= m_versions.versions.size())
        return;
    m_selected = index;
    m_newestFirst = true;  // every tab starts its list afresh
    m_expanded = false;
    Q_EMIT changed();
}

QString EpisodePanelModel::orderText() const
{
    return m_newestFirst ? QStringLiteral("Mới nhất") : QStringLiteral("Cũ nhất");
}

void EpisodePanelModel::setAvailableWidth(qreal width)
{
    // changed() makes every bound property be read again, groups() included, so a width that
    // differs only by rounding is not announced.
    if (qFuzzyCompare(m_width, width))
        return;
    m_width = width;
    Q_EMIT changed();
}

int EpisodePanelModel::columns() const
{
    return columnsFor(m_width);
}

// Rebuilt in full on each read: the facts are gathered once, the episodes ordered, grouped and cut
// to what is shown, and each remaining one gets its marks. No selected version, or one without
// episodes, gives an empty list, which emptyText() explains.
QVariantList EpisodePanelModel::groups() const
{
    const TitleModel::VersionEntry *version = selectedVersion();
    if (!version || version->episodeList.isEmpty())
        return {};
    EpisodeFacts facts;
    facts.vip = m_vip;
    // Stricter than setSession(): a player must exist and the code must match exactly, so a
    // session without a code can mark an episode watched but does not count as running on this
    // title.
    facts.sessionOnThisTitle = m_session.hasPlayer && m_session.code == titleCode();
    facts.sessionVersion = m_session.version;
    facts.sessionKey = PlaybackRules::keyOfLabel(m_session.episodeLabel).trimmed();
    facts.lastKey = m_lastKey;
    facts.lastVersion = m_lastVersion;
    facts.watched = m_watched.value(version->id);
    // Tester labels are filed under a prefixed id: version "abc" is looked up as
    // "tester_label_abc".
    facts.testerLabels = m_versions.testerLabels.value(QStringLiteral("tester_label_") + version->id);

    const auto episodes = ordered(version->episodeList, m_newestFirst);
    // Gets the ordered episodes and their full count, so the cut for a collapsed panel follows the
    // chosen order and the current number of columns.
    const ShownGroups shown = shownGroups(TitleModel::groupEpisodes(m_title, episodes), int(episodes.size()),
                                          m_newestFirst, m_expanded, columns());
    QVariantList result;
    for (const auto &[name, members] : shown.groups) {
        QVariantList buttons;
        for (const TitleModel::EpisodeEntry &episode : members) {
            const EpisodeMarks mark = marks(*version, episode, facts);
            buttons.append(QVariantMap{{QStringLiteral("key"), episode.number.trimmed()},
                                       {QStringLiteral("text"), buttonText(episode)},
                                       {QStringLiteral("current"), mark.current},
                                       {QStringLiteral("locked"), mark.locked},
                                       {QStringLiteral("lastWatched"), mark.lastWatched},
                                       {QStringLiteral("watched"), mark.watched},
                                       {QStringLiteral("stateText"), stateText(mark)}});
        }
        result.append(QVariantMap{{QStringLiteral("title"), name},
                                  {QStringLiteral("showsHeading"), showsHeading(name)},
                                  {QStringLiteral("episodes"), buttons}});
    }
    return result;
}

bool EpisodePanelModel::collapsed() const
{
    const TitleModel::VersionEntry *version = selectedVersion();
    // A list of exactly CollapseAbove episodes is not collapsed; one more is.
    return version && !m_expanded && version->episodeList.size() > CollapseAbove;
}

QString EpisodePanelModel::emptyText() const
{
    if (m_versions.versions.isEmpty())
        return QStringLiteral("Phim đang cập nhật...");
    const TitleModel::VersionEntry *version = selectedVersion();
    // Empty text means there is nothing to explain, which includes versions being present with
    // none selected.
    return version && version->episodeList.isEmpty() ? QStringLiteral("Chưa có tập nào.") : QString();
}

void EpisodePanelModel::toggleOrder()
{
    m_newestFirst = !m_newestFirst;
    Q_EMIT changed();
}

void EpisodePanelModel::expand()
{
    m_expanded = true;
    Q_EMIT changed();
}

void EpisodePanelModel::chooseSeason(int index)
{
    // The check on the chooser is repeated here, so a call that arrives while the film plays has
    // no effect. Picking the season already shown does nothing either.
    if (!seasonChooserEnabled() || index < 0 || index >= m_seasons.size())
        return;
    const MovieRow &row = m_seasons.at(index);
    if (row.value(QStringLiteral("code")).toString() != titleCode())
        Q_EMIT titleSwitchRequested(row);
}

// The order of the checks matters: a locked episode asks for VIP even while a playback is being
// prepared, and only a tap that passes them all changes the marks and requests a start.
void EpisodePanelModel::activate(const QString &key)
{
    const TitleModel::VersionEntry *version = selectedVersion();
    if (!version)
        return;
    // Numbers are trimmed before comparing because groups() hands out trimmed keys. If two entries
    // share a key, the first in the version's own order is taken, whatever order is displayed.
    const auto episode = std::find_if(version->episodeList.cbegin(), version->episodeList.cend(),
                                      [&key](const auto &entry) { return entry.number.trimmed() == key; });
    if (episode == version->episodeList.cend())
        return;
    // Only the locked and last-watched marks are used below, so the session and watched facts stay
    // at their defaults.
    EpisodeFacts facts;
    facts.vip = m_vip;
    facts.lastKey = m_lastKey;
    facts.lastVersion = m_lastVersion;
    facts.testerLabels = m_versions.testerLabels.value(QStringLiteral("tester_label_") + version->id);
    const EpisodeMarks mark = marks(*version, *episode, facts);
    if (mark.locked) {
        Q_EMIT vipRequired();
        return;
    }
    if (m_session.preparing)
        return;
    // The session still belongs to another title: a switch to this one is requested, and no mark
    // or position changes yet.
    if (!m_session.code.isEmpty() && m_session.code != titleCode()) {
        Q_EMIT titleSwitchRequested(m_title);
        return;
    }
    // Worked out before the last-episode fields are overwritten below. With a known position of
    // 754, a tap on the episode marked last watched starts at 754 and any other at 0; an unknown
    // position also gives 0.
    const qint64 start = mark.lastWatched ? m_lastPosition.value_or(0) : 0;
    m_lastKey = key;
    m_lastVersion = version->id;
    m_lastPosition = start;
    markWatched(version->id, key);
    // The marks are already updated when both signals go out, so a handler of the start request
    // reads the new lastKey() and lastPosition().
    Q_EMIT changed();
    Q_EMIT episodeStartRequested(version->id, version->isPublic, key, buttonText(*episode), start);
}

// Points into m_versions, so the result must not be kept across setTitle(), which replaces that
// list. Callers have to expect null when nothing is selected.
const TitleModel::VersionEntry *EpisodePanelModel::selectedVersion() const
{
    if (m_selected < 0 || m_selected >= m_versions.versions.size())
        return nullptr;
    return &m_versions.versions.at(m_selected);
}

QString EpisodePanelModel::titleCode() const
{
    return m_title.value(QStringLiteral("code")).toString();
}

void EpisodePanelModel::markWatched(const QString &version, const QString &key)
{
    // The first mark of a version creates its set; marking the same key again changes nothing.
    m_watched[version].insert(key);
}
