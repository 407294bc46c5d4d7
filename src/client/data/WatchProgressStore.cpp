/*
 * Reads and writes watch_progress, which holds one row per movie code and version. Saving reads
 * the stored watched list, adds the new episode and writes the whole row back; merging lets the
 * newer of a cloud row and a local row win; the history is joined to the movies table in memory.
 * Nothing is kept between calls. A DatabaseError while reading the watched list is caught here,
 * and one from the other statements passes to the caller.
 */
#include "data/WatchProgressStore.h"

#include "data/DatabaseError.h"
#include "data/SqliteConnection.h"
#include "data/SqliteStatement.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

Q_LOGGING_CATEGORY(lcProgress, "quillora.data.progress")

namespace WatchProgressStore {

namespace {

// The stored watched list; anything unreadable starts a new list.
QList<qint64> watchedEpisodes(SqliteConnection &connection, const QString &code, const QString &versionId)
{
    try {
        SqliteStatement select(connection, QStringLiteral(
            "SELECT watched_episodes FROM watch_progress WHERE movie_code = ? AND version_id = ?"));
        select.bindText(1, code);
        select.bindText(2, versionId);
        if (!select.step() || select.isNull(0))
            return {};
        const QString text = select.textAt(0);
        if (text.isEmpty())
            return {};
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isArray())
            return {};
        QList<qint64> numbers;
        for (const QJsonValue &value : document.array()) {
            // toInteger() gives 0 for a number that is not whole, so comparing back rejects 1.5.
            // One bad entry drops the whole list.
            if (!value.isDouble() || QJsonValue(value.toInteger()) != value)
                return {};
            numbers << value.toInteger();
        }
        return numbers;
    } catch (const DatabaseError &error) {
        // A failed read counts as an empty list, so save still goes on to write the new position.
        qCWarning(lcProgress) << "reading the watched list failed:" << error.what();
        return {};
    }
}

// Writes the form that watchedEpisodes reads back, for example [1,2,7]; no numbers give [].
QString jsonArray(const QList<qint64> &numbers)
{
    QJsonArray array;
    for (const qint64 number : numbers)
        array.append(number);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Joins every ASCII digit in the label, so "1-2" gives 12 where firstNumberIn gives 1. A number
// too large for qint64 also comes out as 0.
qint64 allDigitsOf(const QString &label)
{
    QString digits;
    for (const QChar c : label) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    return digits.toLongLong();  // 0 for none
}

}

qint64 firstNumberIn(const QString &label)
{
    // Static, so the pattern is compiled once. A run of digits too long for qint64 converts to 0,
    // the same as a label without digits.
    static const QRegularExpression digits(QStringLiteral("(\\d+)"));
    const QRegularExpressionMatch match = digits.match(label);
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

void save(SqliteConnection &connection, const Save &progress)
{
    // Has to come before the write: INSERT OR REPLACE deletes the old row together with its list.
    QList<qint64> watched = watchedEpisodes(connection, progress.code, progress.versionId);
    const qint64 episode = firstNumberIn(progress.episodeLabel);
    // 0 means the label has no number, and then the list is stored as it was. A number already
    // present is not added twice: [1,2,5] with episode 3 becomes [1,2,3,5], and with episode 2 it
    // stays the same.
    if (episode > 0 && !watched.contains(episode)) {
        watched << episode;
        std::sort(watched.begin(), watched.end());
    }
    SqliteStatement insert(connection, QStringLiteral(
        "INSERT OR REPLACE INTO watch_progress (movie_code, version_id, episode_label, last_position, updated_at, "
        "watched_episodes) VALUES (?, ?, ?, ?, ?, ?)"));
    insert.bindText(1, progress.code);
    insert.bindText(2, progress.versionId);
    insert.bindText(3, progress.episodeLabel);
    insert.bindInteger(4, progress.positionSeconds);
    insert.bindText(5, progress.updatedAt);
    insert.bindText(6, jsonArray(watched));
    insert.run();
}

void merge(SqliteConnection &connection, const QList<ProgressRow> &rows)
{
    SqliteStatement local(connection, QStringLiteral(
        "SELECT COALESCE(updated_at, '') FROM watch_progress WHERE movie_code = ? AND version_id = ?"));
    // The two key columns come last here, as they do in the UPDATE's WHERE clause, so both
    // statements take the same list of values in the same order. Moving a column in one means
    // moving it in the other and in bindAll below.
    SqliteStatement insert(connection, QStringLiteral(
        "INSERT OR REPLACE INTO watch_progress (episode_label, last_position, updated_at, watched_episodes, "
        "movie_code, version_id) VALUES (?, ?, ?, ?, ?, ?)"));
    SqliteStatement update(connection, QStringLiteral(
        "UPDATE watch_progress SET episode_label = ?, last_position = ?, updated_at = ?, watched_episodes = ? "
        "WHERE movie_code = ? AND version_id = ?"));
    for (const ProgressRow &row : rows) {
        const QVariant code = row.value(QStringLiteral("movie_code"));
        const QVariant versionId = row.value(QStringLiteral("version_id"));
        // The three statements are prepared once and reused for all rows. SQLite refuses new
        // values on a statement that was stepped and not reset, so each is reset before it is
        // bound.
        local.reset();
        local.bindAll({code, versionId});
        SqliteStatement *write = &insert;
        if (local.step()) {
            // Equal texts keep the local row, so a row that was already merged is not written
            // again. A cloud row whose updated_at reads as empty never replaces a local one.
            if (row.value(QStringLiteral("updated_at")).toString() <= local.textAt(0))
                continue;
            // Updating in place keeps the columns not named in the statement, which a replace
            // would set back to their defaults.
            write = &update;
        }
        write->reset();
        write->bindAll({row.value(QStringLiteral("episode_label")), row.value(QStringLiteral("last_position")),
                        row.value(QStringLiteral("updated_at")), row.value(QStringLiteral("watched_episodes")), code,
                        versionId});
        write->run();
    }
}

QList<MovieRow> history(SqliteConnection &connection, int limit)
{
    // The limit counts progress rows, before the versions of a title are brought together: three
    // rows, two of them for one title, give at most two entries.
    SqliteStatement progressQuery(connection, QStringLiteral(
        "SELECT movie_code, episode_label, last_position, updated_at, watched_episodes, version_id "
        "FROM watch_progress ORDER BY updated_at DESC LIMIT ?"));
    progressQuery.bindInteger(1, limit);
    QList<ProgressRow> progress;
    while (progressQuery.step())
        progress << progressQuery.row();
    // With no progress there are no codes to ask for, so the titles query is skipped.
    if (progress.isEmpty())
        return {};

    SqliteStatement titlesQuery(connection, QStringLiteral("SELECT * FROM movies WHERE code IN (%1)")
                                                .arg(SqliteStatement::placeholders(progress.size())));
    // SQL parameters are numbered from 1, the list from 0. A code watched in two versions is bound
    // twice, which does not change what IN matches.
    for (qsizetype i = 0; i < progress.size(); ++i)
        titlesQuery.bind(int(i) + 1, progress.at(i).value(QStringLiteral("movie_code")));
    // The titles query promises no order, so its rows are looked up by code and the order of the
    // result comes from the progress rows alone.
    QHash<QString, MovieRow> titles;
    while (titlesQuery.step()) {
        const MovieRow row = titlesQuery.row();
        titles.insert(row.value(QStringLiteral("code")).toString(), row);
    }

    QList<MovieRow> entries;
    QSet<QString> listed;
    // The rows run from newest to oldest, so the first one seen for a code is the version watched
    // last; later rows for that code are skipped.
    for (const ProgressRow &row : progress) {
        const QString code = row.value(QStringLiteral("movie_code")).toString();
        const auto title = titles.constFind(code);
        if (listed.contains(code) || title == titles.constEnd())
            continue;
        MovieRow entry = *title;
        const QString label = row.value(QStringLiteral("episode_label")).toString();
        entry.insert(QStringLiteral("last_watched_episode_label"), label);
        entry.insert(QStringLiteral("last_watched_position"), row.value(QStringLiteral("last_position")));
        entry.insert(QStringLiteral("last_watched_version_id"), row.value(QStringLiteral("version_id")));
        if (row.contains(QStringLiteral("watched_episodes")))
            entry.insert(QStringLiteral("watched_episodes_list"), row.value(QStringLiteral("watched_episodes")));
        entry.insert(QStringLiteral("last_watched_episode"), allDigitsOf(label));
        entries << entry;
        listed.insert(code);
    }
    return entries;
}

}
