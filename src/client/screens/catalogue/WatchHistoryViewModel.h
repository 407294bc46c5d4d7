#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqml.h>

class DatabaseService;
class SecurityBridge;

// The watch-history page: the 100 most recently watched titles, newest first. It keeps its
// last load until a refresh, a removal or the return from a title opened here starts a new
// one; it does not follow catalogue changes.
class WatchHistoryViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // "Lỗi tải lịch sử: " and the error when the database cannot be opened, else empty.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // Each row: {number, code, title, poster, progress}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    static constexpr int HistorySize = 100;

    explicit WatchHistoryViewModel(QObject *parent = nullptr);
    WatchHistoryViewModel(DatabaseService &database, const SecurityBridge &bridge, QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    QString errorText() const { return m_errorText; }
    QVariantList rows() const { return m_rows; }

    Q_INVOKABLE void reload();
    // A tap on a row: the title screen is asked for by code (nothing happens without one);
    // the history reloads once that screen has closed.
    Q_INVOKABLE void open(const QString &code);
    // A title screen closed, leaving `pagesLeft` pages over the history: the one opened here
    // has closed when none is left, whatever was opened and closed over it meanwhile.
    Q_INVOKABLE void titleClosed(int pagesLeft);
    // Removes the title's progress (all versions), then reloads and reports the outcome.
    Q_INVOKABLE void remove(const QString &code);

Q_SIGNALS:
    void changed();
    void reloaded();
    void titleRequested(const QString &code);
    // kind: "info" or "error", as the notice host takes it.
    void notice(const QString &text, int milliseconds, const QString &kind);
    void removalSettled();

private:
    QCoro::Task<> load(quint64 generation);
    QCoro::Task<> removeProgress(QString code);

    DatabaseService &m_database;
    const SecurityBridge &m_bridge;
    QVariantList m_rows;
    QString m_errorText;
    bool m_loading = true;
    bool m_awaitingReturn = false;
    quint64 m_generation = 0;
};
