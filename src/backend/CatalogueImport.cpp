/*
 * Applies a batch of title records to the catalogue and tells followers about new episodes. run()
 * normalises each record, compares it with the stored source and then stores it, buries it or
 * leaves it alone. All of this happens in one outer transaction that the stores' own transactions
 * join, so the whole batch lands or none of it does.
 */
#include "backend/CatalogueImport.h"

#include "backend/BackendDatabase.h"
#include "backend/CatalogueStore.h"
#include "backend/DocumentStore.h"
#include "backend/EpisodeRules.h"
#include "common/Clock.h"

#include <QDateTime>
#include <QJsonObject>
#include <QSet>

#include <stdexcept>

static constexpr int NotificationLimit = 50;

CatalogueImport::CatalogueImport(BackendDatabase &db, CatalogueStore &catalogue, DocumentStore &documents)
    : m_db(db)
    , m_catalogue(catalogue)
    , m_documents(documents)
{
}

// The label announced for new episodes: the highest new episode number, else the new label.
static QString newEpisodeLabel(const QJsonObject &before, const QJsonObject &after)
{
    // Only labels absent from the old record compete. If the new ones are numbered 3 and 4, "4" is
    // announced; a label without a positive number is used only while nothing else has been found,
    // and a later numbered one replaces it.
    const QStringList previous = EpisodeRules::allAvailableLabels(before);
    const QSet<QString> known(previous.begin(), previous.end());
    QString announced;
    int highest = 0;
    for (const QString &label : EpisodeRules::allAvailableLabels(after)) {
        if (known.contains(label))
            continue;
        const int number = EpisodeRules::episodeNumberOf(label);
        if (number > highest) {
            highest = number;
            announced = QString::number(number);
        } else if (announced.isEmpty()) {
            announced = label;
        }
    }
    return announced;
}

int CatalogueImport::notifyFollowers(const QString &code, const QString &episodeLabel)
{
    // The ids are collected first so that the query has finished reading the documents table
    // before the loop below rewrites rows in it. A user without a favourites array yields no rows
    // and is skipped.
    QStringList followers;
    auto query = m_db.prepare("SELECT doc_id FROM documents WHERE collection = 'users' AND EXISTS "
                              "(SELECT 1 FROM json_each(documents.fields, '$.favoriteMovieCodes') WHERE value = ?)");
    query.bindAll(code);
    while (query.next())
        followers.append(query.text(0));
    const QJsonObject entry{{"movie_code", code},
                            {"new_episode_label", episodeLabel},
                            {"created_at", DocumentStore::timestamp(Clock::nowMs())}};
    for (const QString &uid : followers) {
        m_documents.update("users", uid, [&](QJsonObject &fields) {
            QJsonArray notifications = fields.value("notifications").toArray();
            notifications.append(entry);
            // Drops the oldest entries from the front: with 50 stored, the append makes 51 and the
            // first one goes.
            while (notifications.size() > NotificationLimit)
                notifications.removeFirst();
            fields.insert("notifications", notifications);
        });
    }
    return int(followers.size());
}

CatalogueImport::Summary CatalogueImport::run(const QJsonArray &movies, Mode mode)
{
    // A throw at any record undoes the records stored before it, along with their notifications.
    return m_db.transaction([&] {
        Summary summary;
        // One stamp for the whole batch, taken once the work is about to be written.
        const qint64 stamp = Clock::nowMs();
        QSet<QString> seen;
        for (qsizetype i = 0; i < movies.size(); ++i) {
            if (!movies.at(i).isObject())
                throw std::invalid_argument("record " + std::to_string(i) + " is not an object");
            QJsonObject record = movies.at(i).toObject();
            const QString code = record.value("code").toString().trimmed();
            // A code that is not text, such as a number, reads as an empty string and is rejected
            // here.
            if (code.isEmpty() || code.contains(QLatin1Char('/')))
                throw std::invalid_argument("record " + std::to_string(i) + " has no usable text \"code\"");
            // Compared after trimming, so " A1 " and "A1" count as the same title.
            if (seen.contains(code))
                throw std::invalid_argument("code " + code.toStdString() + " appears twice");
            seen.insert(code);
            // The change time is the server's to set.
            record.remove("last_updated");
            // Removing both fields also keeps them out of the comparison with the stored source,
            // so a new date alone does not count as a change.
            record.remove("last_updated_ms");
            record.insert("code", code);

            const auto stored = m_catalogue.title(code);
            // Only the JSON value true counts, not 1 or "true". A title that is unknown or already
            // buried is skipped without being counted, and an existing tombstone keeps its stamp,
            // so clients do not receive it again.
            if (record.value("is_deleted") == QJsonValue(true)) {
                if (stored && !stored->deleted) {
                    m_catalogue.storeTombstone(code, stamp);
                    ++summary.removed;
                }
                continue;
            }
            // Compares whole objects, independent of key order. The storage block is part of the
            // source, so a change there alone is enough to store the title again.
            if (stored && !stored->deleted && stored->source == record) {
                ++summary.unchanged;
                continue;
            }
            m_catalogue.store(code, record, stamp);
            // A title coming back from a tombstone counts as added and sends no notifications, as
            // there is no earlier episode list to compare with.
            if (!stored || stored->deleted) {
                ++summary.added;
                continue;
            }
            ++summary.changed;
            const QString label = newEpisodeLabel(stored->source, record);
            if (!label.isEmpty())
                summary.notified += notifyFollowers(code, label);
        }
        // `seen` also holds the records marked deleted above, so those are not counted twice. An
        // empty import in this mode removes every live title.
        if (mode == Mode::FullCatalogue) {
            for (const QString &code : m_catalogue.liveCodes()) {
                if (!seen.contains(code)) {
                    m_catalogue.storeTombstone(code, stamp);
                    ++summary.removed;
                }
            }
        }
        return summary;
    });
}
