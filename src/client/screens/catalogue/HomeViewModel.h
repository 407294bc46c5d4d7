#pragma once

#include "data/DataRows.h"
#include "screens/catalogue/RowBlock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqml.h>

class DatabaseService;

// The home page's data: the trending list, the two grids of recent titles and the watch
// history of the side column, each a block loaded on its own from the local catalogue.
// Every catalogue change rebuilds them; answers of an earlier rebuild are dropped.
class HomeViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(RowBlock *trending READ trending CONSTANT)
    Q_PROPERTY(RowBlock *latest READ latest CONSTANT)
    Q_PROPERTY(RowBlock *moviesAndAnimes READ moviesAndAnimes CONSTANT)
    Q_PROPERTY(RowBlock *history READ history CONSTANT)
    // The signed-in user's id; empty when nobody is signed in (the side column then ranks).
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY sideColumnChanged)
    Q_PROPERTY(SideColumn sideColumn READ sideColumn NOTIFY sideColumnChanged)

public:
    static constexpr int GridSize = 18;
    static constexpr int HistorySize = 10;

    enum class SideColumn { Loading, History, Ranking };
    Q_ENUM(SideColumn)

    explicit HomeViewModel(QObject *parent = nullptr);
    HomeViewModel(DatabaseService &database, QObject *parent = nullptr);

    RowBlock *trending() { return &m_trending; }
    RowBlock *latest() { return &m_latest; }
    RowBlock *moviesAndAnimes() { return &m_moviesAndAnimes; }
    RowBlock *history() { return &m_history; }
    QString userId() const { return m_userId; }
    void setUserId(const QString &userId);
    SideColumn sideColumn() const;

    // Re-runs every query (the rankings answer from their one-day cache).
    Q_INVOKABLE void rebuild();

Q_SIGNALS:
    void sideColumnChanged();
    // Every block of the current rebuild has its answer.
    void rebuilt();

private:
    QCoro::Task<> load(RowBlock *block, QCoro::Task<QList<MovieRow>> query, quint64 generation);
    void settleOne(quint64 generation);

    DatabaseService &m_database;
    RowBlock m_trending;
    RowBlock m_latest;
    RowBlock m_moviesAndAnimes;
    RowBlock m_history;
    QString m_userId;
    quint64 m_generation = 0;
    int m_pending = 0;
};
