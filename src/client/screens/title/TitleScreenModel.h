#pragma once

#include "data/DataRows.h"
#include "playback/PlaybackSession.h"
#include "screens/title/EpisodePanelModel.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class AuthService;
class DatabaseService;
class DocumentSubscription;
class SecurityBridge;

// What every title screen works with; set once by the application.
struct TitleScreenServices
{
    DatabaseService *database = nullptr;
    const SecurityBridge *bridge = nullptr;
    AuthService *auth = nullptr;
    // A playback session for a title, wired to the real engine, player and backend.
    std::function<PlaybackSession *(const MovieRow &title, QObject *parent)> createSession;
    // The backend's copy of a title: getMovieData of the "movies2" collection.
    std::function<QCoro::Task<QJsonArray>(QString code)> fetchTitle;
    // A live view of the user's cloud document ("users" / uid), owned by `parent`.
    std::function<DocumentSubscription *(const QString &uid, QObject *parent)> subscribeUserDocument;
};

// The title screen: loads its title (a row, or a code read locally and then from the
// backend), owns the title's playback session, the favourite flag, the related parts and
// the resume offer, and feeds the episode panel. QML draws it and forwards taps.
class TitleScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY changed)
    Q_PROPERTY(QVariantMap title READ title NOTIFY changed)
    Q_PROPERTY(PlaybackSession *session READ session NOTIFY changed)
    Q_PROPERTY(EpisodePanelModel *episodes READ episodes CONSTANT)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool vip READ vip NOTIFY changed)
    Q_PROPERTY(bool isFavourite READ isFavourite NOTIFY changed)
    Q_PROPERTY(bool favouriteBusy READ favouriteBusy NOTIFY changed)
    Q_PROPERTY(QVariantList linkedTitles READ linkedTitles NOTIFY changed)
    Q_PROPERTY(bool linkedLoading READ linkedLoading NOTIFY changed)
    Q_PROPERTY(QVariantList formatChips READ formatChips NOTIFY changed)
    Q_PROPERTY(QStringList genres READ genres NOTIFY changed)
    Q_PROPERTY(QString statusKind READ statusKind NOTIFY changed)
    Q_PROPERTY(QString seasonChip READ seasonChip NOTIFY changed)
    Q_PROPERTY(QString progressChip READ progressChip NOTIFY changed)
    Q_PROPERTY(QString viewsText READ viewsText NOTIFY changed)
    Q_PROPERTY(bool viewsExhausted READ viewsExhausted NOTIFY changed)
    Q_PROPERTY(bool noticeLoading READ noticeLoading NOTIFY changed)
    Q_PROPERTY(bool preparing READ preparing NOTIFY changed)
    Q_PROPERTY(bool playerShown READ playerShown NOTIFY changed)
    Q_PROPERTY(QString resumeText READ resumeText NOTIFY changed)

public:
    explicit TitleScreenModel(QObject *parent = nullptr);
    TitleScreenModel(const TitleScreenServices &services, QObject *parent = nullptr);
    ~TitleScreenModel() override;

    static void setServices(const TitleScreenServices &services);

    bool loading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    QVariantMap title() const { return m_title; }
    PlaybackSession *session() const { return m_session; }
    EpisodePanelModel *episodes() { return &m_episodes; }
    bool signedIn() const;
    bool vip() const;
    bool isFavourite() const { return m_isFavourite; }
    bool favouriteBusy() const { return m_favouriteBusy; }
    QVariantList linkedTitles() const;
    bool linkedLoading() const { return m_linkedLoading; }
    QVariantList formatChips() const;
    QStringList genres() const;
    QString statusKind() const;
    QString seasonChip() const;
    QString progressChip() const;
    QString viewsText() const;
    bool viewsExhausted() const;
    // The user's document has not answered yet: the free-view count is not known.
    bool noticeLoading() const { return m_noticeLoading; }
    bool preparing() const;
    bool playerShown() const;
    QString resumeText() const { return m_resume ? m_resumeText : QString(); }

    // Width of the media area in a window of this width.
    Q_INVOKABLE static qreal mediaWidth(qreal windowWidth);
    // Information panel and main column side by side on a page of this width.
    Q_INVOKABLE static bool twoColumnBody(qreal pageWidth);

    // Opens the screen on a row (cards) or a code (history, previews).
    Q_INVOKABLE void open(const QVariantMap &row, const QString &code);
    Q_INVOKABLE void toggleFavourite();
    Q_INVOKABLE void tapCover();
    Q_INVOKABLE void switchTitle(const QVariantMap &row);
    Q_INVOKABLE void acceptResume();
    Q_INVOKABLE void declineResume();
    // The screen goes away: the position is saved and the session ends.
    Q_INVOKABLE void close();
    // Another page covers the screen: the playback pauses and its position is saved, and a
    // start still loading opens paused. Showing the screen again (uncover) resumes nothing;
    // the user presses play.
    Q_INVOKABLE void pauseWhileCovered();
    Q_INVOKABLE void uncover();

    QCoro::Task<> load(bool titleSwitch);
    QCoro::Task<> startEpisode(QString versionId, bool vipVersion, QString key, QString label, qint64 startSeconds);

Q_SIGNALS:
    void changed();
    // The message dialog: "Lỗi" when isError, else "Thông báo".
    void message(const QString &text, bool isError);
    void scrollToTopRequested();
    void vipRequired();

private:
    struct Resume
    {
        QString episodeLabel;
        QString versionId;
        qint64 positionSeconds = 0;
    };

    struct TitleProgress
    {
        std::optional<ProgressRow> latest;  // over all versions
        QList<ProgressRow> perVersion;
    };

    QCoro::Task<std::optional<MovieRow>> findTitle(QString &error);
    QCoro::Task<> readAround(quint64 generation);
    QCoro::Task<TitleProgress> readProgress();
    void showProgress(const TitleProgress &progress);
    QCoro::Task<> followProgress();
    QCoro::Task<> runToggle();
    QCoro::Task<> runSwitch(QVariantMap row);
    // Follows the user's document for the views used today.
    void watchUserDocument();
    // The views used today from the user's document; looked at again when the day in UTC+7
    // turns over while the screen is open, as the backend's daily count starts again then.
    void applyViewsToday();
    void armViewDayTimer();
    void onViewDayTimer();
    void replaceSession(PlaybackSession *session);
    void onSessionChanged();
    QString code() const;
    QString userId() const;

    TitleScreenServices m_services;
    EpisodePanelModel m_episodes;
    QVariantMap m_openRow;
    QString m_openCode;
    quint64 m_generation = 0;
    bool m_loading = true;
    bool m_loadFailed = false;
    MovieRow m_title;
    QPointer<PlaybackSession> m_session;
    QPointer<DocumentSubscription> m_userDocument;
    QVariantMap m_userFields;  // the user's document as last read
    QString m_viewDay;         // the day ("yyyy-MM-dd" in UTC+7) the views were taken for
    QTimer m_viewDayTimer;
    bool m_noticeLoading = true;  // until the load knows whether there is a balance to wait for
    bool m_isFavourite = false;
    bool m_favouriteBusy = true;
    QList<MovieRow> m_linked;
    bool m_linkedLoading = true;
    bool m_resumeOffered = false;
    std::optional<Resume> m_resume;
    QString m_resumeText;
};
