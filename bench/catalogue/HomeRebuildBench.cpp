// home_rebuild_bench --db DIR [--runs N] [--user ID]
//
// Times the home page's rebuild as a catalogue change starts it: from `catalogueChanged` to
// every block (trending, the two grids, the side column's history when --user is given)
// holding its rows, with the UI thread's longest event-loop stall meanwhile. Then prints
// the resident size before and after 50 further rebuilds. DIR is a data folder holding
// QuilloraDatabase.db (for example one that ingest_bench --keep left).

#include "../data/BenchSupport.h"

#include "data/DatabaseService.h"
#include "platform/PreferencesStore.h"
#include "screens/catalogue/HomeViewModel.h"
#include "services/SecurityBridge.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

namespace {

void changeAndWait(DatabaseService &database, HomeViewModel &home)
{
    QEventLoop loop;
    QObject::connect(&home, &HomeViewModel::rebuilt, &loop, &QEventLoop::quit);
    Q_EMIT database.catalogueChanged();
    loop.exec();
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QStringList dirs = optionValues(arguments, QStringLiteral("--db"));
    if (dirs.isEmpty() || !QFile::exists(QDir(dirs.first()).filePath(QString::fromLatin1(DatabaseService::FileName)))) {
        std::fprintf(stderr, "usage: home_rebuild_bench --db DIR [--runs N] [--user ID]  (DIR holds %s)\n",
                     DatabaseService::FileName);
        return 2;
    }
    const int runs = runsOption(arguments, 21);
    const QStringList users = optionValues(arguments, QStringLiteral("--user"));

    QTemporaryDir settings;
    PreferencesStore preferences(settings.filePath(QStringLiteral("prefs.json")));
    SecurityBridge bridge;
    DatabaseService database(dirs.first(), preferences, bridge);
    HomeViewModel home(database);
    if (!users.isEmpty())
        home.setUserId(users.first());
    changeAndWait(database, home);  // opens the database and fills the rankings cache
    std::printf("rows: trending=%lld latest=%lld movies_and_animes=%lld history=%lld\n",
                qlonglong(home.trending()->rows().size()), qlonglong(home.latest()->rows().size()),
                qlonglong(home.moviesAndAnimes()->rows().size()), qlonglong(home.history()->rows().size()));

    QList<double> times;
    QList<double> stalls;
    LoopStallMeter meter;
    for (int run = 0; run < runs; ++run) {
        meter.start();
        QElapsedTimer clock;
        clock.start();
        changeAndWait(database, home);
        times << clock.nsecsElapsed() / 1e6;
        stalls << double(meter.stop());
    }
    std::printf("rebuild over %d runs: median_ms=%.2f worst_ms=%.2f median_max_ui_stall_ms=%.0f worst_stall_ms=%.0f\n",
                runs, median(times), *std::max_element(times.begin(), times.end()), median(stalls),
                *std::max_element(stalls.begin(), stalls.end()));

    const qint64 before = residentKiB();
    for (int i = 0; i < 50; ++i)
        changeAndWait(database, home);
    std::printf("resident KiB: before=%lld after_50_rebuilds=%lld\n", before, residentKiB());
    return 0;
}
