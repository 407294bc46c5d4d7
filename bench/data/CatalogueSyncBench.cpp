// catalogue_sync_bench --records FILE [--runs N] [--favourites N]
//
// The application's whole catalogue sync against a real quillora-backend that holds the
// records of FILE (a body from generate_catalogue_body.py): challenge, download of
// "getFullMovieSyncData" from 0, cutting the answer into records, the new-episode check
// over N favourites (20 by default) and ingestion into an empty database. Prints for each
// run the download-and-check time, the ingestion time, records per second over both and
// the UI thread's longest event-loop stall, then the medians.

#include "AwaitTask.h"
#include "BenchSupport.h"
#include "ClientStack.h"

#include "data/DatabaseService.h"
#include "sync/CatalogSync.h"
#include "sync/NewEpisodeTracker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const std::optional<QByteArray> body =
        recordsFile(arguments, "catalogue_sync_bench --records FILE [--runs N] [--favourites N]");
    if (!body)
        return 2;
    const QJsonArray movies = QJsonDocument::fromJson(*body).object().value(QStringLiteral("movies")).toArray();
    const int runs = runsOption(arguments, 3);
    const QStringList favouriteOption = optionValues(arguments, QStringLiteral("--favourites"));
    const int favouriteCount = favouriteOption.isEmpty() ? 20 : favouriteOption.first().toInt();

    BackendFixture backend;
    backend.importCatalogue(movies);
    backend.addUser(QStringLiteral("bench@example.vn"), QStringLiteral("matkhau1"));
    ClientStack stack(backend);
    awaitTask(stack.signIn(QStringLiteral("bench@example.vn"), QStringLiteral("matkhau1")));

    QList<double> rates;
    QList<double> stalls;
    LoopStallMeter meter;
    for (int run = 0; run < runs; ++run) {
        const QString dataDir = stack.home.filePath(QStringLiteral("run-%1").arg(run));
        DatabaseService database(dataDir, stack.preferences, stack.bridge);
        NewEpisodeTracker tracker(stack.preferences, database);
        CatalogSync sync(stack.auth, stack.bridge, BackendEndpoint(stack.settings.backendBaseUrl), stack.preferences,
                         tracker);
        // Favourites spread over the list, so the check reads records from all of it.
        const qsizetype stride = std::max<qsizetype>(1, movies.size() / std::max(1, favouriteCount));
        for (qsizetype i = 0; i < favouriteCount && i * stride < movies.size(); ++i) {
            const QString code = movies.at(i * stride).toObject().value(QStringLiteral("code")).toString();
            awaitTask(database.setFavourite(code, true));
        }

        meter.start();
        QElapsedTimer clock;
        clock.start();
        const TitleRecordList changes = awaitTask(sync.fetchChanges(0));
        const qint64 fetchMs = clock.elapsed();
        awaitTask(database.ingestTitles(changes));
        const qint64 totalMs = std::max<qint64>(clock.elapsed(), 1);
        const qint64 stall = meter.stop();
        const double rate = changes.size() * 1000.0 / totalMs;
        rates << rate;
        stalls << double(stall);
        std::printf("run %d records=%lld fetch_ms=%lld ingest_ms=%lld records_per_s=%.0f max_ui_stall_ms=%lld\n", run + 1,
                    qlonglong(changes.size()), fetchMs, totalMs - fetchMs, rate, stall);
    }
    std::printf("median of %d runs: records_per_s=%.0f max_ui_stall_ms=%.0f (worst %.0f)\n", runs, median(rates),
                median(stalls), *std::max_element(stalls.begin(), stalls.end()));
    return 0;
}
