#pragma once

#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

class DatabaseService;
class PreferencesStore;
class TitleRecordList;

// Which favourite titles have episodes the user has not looked at yet: a map of title code
// to episode number (the number is informational; the code's presence is the badge), kept
// in the preferences and published as a set the screens observe.
class NewEpisodeTracker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList badgedCodes READ badgedCodes NOTIFY badgeSetChanged)

public:
    NewEpisodeTracker(PreferencesStore &preferences, DatabaseService &database, QObject *parent = nullptr);
    static NewEpisodeTracker &instance();

    QSet<QString> badgeSet() const;
    QStringList badgedCodes() const;
    Q_INVOKABLE bool hasBadge(const QString &code) const { return m_badges.contains(code); }

    // Replaces the map with the stored one; a stored text that is not a JSON object of
    // integers is logged and removed. Nothing stored leaves the map as it is.
    void loadBadges();
    // The writers throw PreferencesError when the map cannot be stored.
    void recordBadge(const QString &code, qint64 episode);
    Q_INVOKABLE void clearBadge(const QString &code);
    Q_INVOKABLE void clearAllBadges();

    // Badges for downloaded records of favourite titles that bring episodes the local copy
    // lacks (or that are not stored yet). Stops quietly at the first error.
    QCoro::Task<> checkFavouritesForNewEpisodes(TitleRecordList records);
    // Badges from the user document's notifications: {movie_code, new_episode_label}
    // whose label is a whole number.
    void recordNotifications(const QJsonArray &notifications);

Q_SIGNALS:
    void badgeSetChanged();

private:
    QCoro::Task<> compareWithLocalRows(QJsonArray records, QSet<QString> favourites);
    void publishAndSave();

    PreferencesStore &m_preferences;
    DatabaseService &m_database;
    QHash<QString, qint64> m_badges;
};
