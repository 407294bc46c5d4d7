#pragma once

#include "data/DataRows.h"
#include "data/TitleModel.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The episode panel of the title screen: season chooser, version tabs and the episode list
// of the selected tab with each episode's marks. It decides; the QML draws what it says and
// hands taps back.
class EpisodePanelModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the title screen")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString seasonLabel READ seasonLabel NOTIFY changed)
    Q_PROPERTY(QVariantList seasons READ seasonItems NOTIFY changed)
    Q_PROPERTY(bool seasonChooserEnabled READ seasonChooserEnabled NOTIFY changed)
    Q_PROPERTY(QString seasonTooltip READ seasonTooltip NOTIFY changed)
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY changed)
    Q_PROPERTY(bool newestFirst READ newestFirst NOTIFY changed)
    Q_PROPERTY(QString orderText READ orderText NOTIFY changed)
    Q_PROPERTY(qreal availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY changed)
    Q_PROPERTY(int columns READ columns NOTIFY changed)
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    Q_PROPERTY(bool collapsed READ collapsed NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)

public:
    // What the panel needs to know of the title's playback session.
    struct Session
    {
        bool hasPlayer = false;
        bool playing = false;
        bool preparing = false;
        QString code;
        QString version;
        QString episodeLabel;
    };

    explicit EpisodePanelModel(QObject *parent = nullptr);

    // A new title (also after a title switch): the versions, with the marks forgotten.
    void setTitle(const MovieRow &title, const TitleModel::VersionList &versions);
    void setSeasons(const QList<MovieRow> &related);
    void setProgress(const std::optional<ProgressRow> &latest, const QList<ProgressRow> &perVersion);
    void setSession(const Session &session);
    void setVip(bool vip);

    bool loading() const { return m_loading; }
    QString seasonLabel() const;
    QVariantList seasonItems() const;
    bool seasonChooserEnabled() const { return !m_session.playing; }
    QString seasonTooltip() const;
    QVariantList tabs() const;
    int selectedTab() const { return m_selected; }
    void setSelectedTab(int index);
    bool newestFirst() const { return m_newestFirst; }
    QString orderText() const;
    qreal availableWidth() const { return m_width; }
    void setAvailableWidth(qreal width);
    int columns() const;
    QVariantList groups() const;
    bool collapsed() const;
    QString emptyText() const;
    const QString &lastKey() const { return m_lastKey; }
    std::optional<qint64> lastPosition() const { return m_lastPosition; }

    Q_INVOKABLE void toggleOrder();
    Q_INVOKABLE void expand();
    Q_INVOKABLE void chooseSeason(int index);
    // A tap on the episode with this key in the selected version.
    Q_INVOKABLE void activate(const QString &key);

Q_SIGNALS:
    void changed();
    void episodeStartRequested(const QString &versionId, bool vipVersion, const QString &key, const QString &label,
                               qint64 startSeconds);
    void titleSwitchRequested(const QVariantMap &row);
    // A locked episode was tapped: "Yêu Cầu VIP".
    void vipRequired();

private:
    const TitleModel::VersionEntry *selectedVersion() const;
    QString titleCode() const;
    void markWatched(const QString &version, const QString &key);

    MovieRow m_title;
    TitleModel::VersionList m_versions;
    QList<MovieRow> m_seasons;
    bool m_loading = true;
    bool m_vip = false;
    int m_selected = -1;
    bool m_newestFirst = true;
    bool m_expanded = false;
    qreal m_width = 0;
    QMap<QString, QSet<QString>> m_watched;
    QString m_lastKey;
    std::optional<QString> m_lastVersion;
    std::optional<qint64> m_lastPosition;
    Session m_session;
};
