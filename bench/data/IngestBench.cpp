// ingest_bench --records FILE [--db DIR] [--keep] [--runs N] [--unprotected]
//
// Ingests a catalogue sync body {"movies":[...]} into an empty database, then ingests the
// same body again (all updates). The body takes the application's path from the moment it
// arrived, so each pass times cutting, decoding and ingestion together, end to end. For each pass prints the
// time, records per second and the longest stall of the UI thread's event loop meanwhile
// (a 1 ms timer on this thread). With --runs N the whole measurement is repeated N times
// on fresh databases and the medians are printed last. DIR is the data folder that
// receives QuilloraDatabase.db (a temporary folder by default); --keep leaves it in place.

#include "BenchSupport.h"

#include "data/DatabaseService.h"
#include "platform/PreferencesStore.h"
#include "runner/RunnerSettings.h"
#include "services/SecurityBridge.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

struct PassResult
{
    double recordsPerSecond;
    qint64 stallMs;
};

// The application's path for a sync answer: cut into records on a pool thread, then
// ingested on the database thread.
QCoro::Task<> ingest(DatabaseService &service, QByteArray body)
{
    const std::optional<TitleRecordList> records = co_await TitleRecordList::read(body);
    if (!records)
        throw std::runtime_error("the body holds no list of records");
    co_await service.ingestTitles(*records);
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const std::optional<QByteArray> read =
        recordsFile(arguments, "ingest_bench --records FILE [--db DIR] [--keep] [--runs N] [--unprotected]");
    if (!read)
        return 2;
    const QByteArray body = *read;
    const qint64 recordCount = body.count("\"code\":");  // the generator writes one code per record
    const int runs = runsOption(arguments, 1);

    QTemporaryDir temporary;
    const QStringList dirs = optionValues(arguments, QStringLiteral("--db"));
    const QString dataDir = dirs.isEmpty() ? temporary.path() : dirs.first();
    temporary.setAutoRemove(!arguments.contains(QStringLiteral("--keep")));
    QDir(dataDir).mkpath(QStringLiteral("."));
    RunnerSettings::setCurrent({QStringLiteral("bench"), QString(), QDir(dataDir).filePath(QStringLiteral("token.key"))});
    SecurityBridge bridge;
    // --unprotected leaves the runner exports unbound (protected columns stored empty), which
    // shows what the protection export costs.
    if (arguments.contains(QStringLiteral("--unprotected")))
        std::fprintf(stderr, "protected columns left empty (--unprotected)\n");
    else if (!bridge.bindToExecutable())
        std::fprintf(stderr, "warning: runner exports not found, protected columns will be empty\n");

    QList<PassResult> inserts;
    QList<PassResult> updates;
    LoopStallMeter meter;
    for (int run = 0; run < runs; ++run) {
        QFile::remove(QDir(dataDir).filePath(QString::fromLatin1(DatabaseService::FileName)));
        PreferencesStore preferences(QDir(dataDir).filePath(QStringLiteral("prefs.json")));
        DatabaseService service(dataDir, preferences, bridge);
        QCoro::waitFor(service.getDatabase());
        for (const char *pass : {"insert", "update"}) {
            meter.start();
            QElapsedTimer clock;
            clock.start();
            QCoro::waitFor(ingest(service, body));
            const qint64 totalMs = std::max<qint64>(clock.elapsed(), 1);
            const PassResult result{recordCount * 1000.0 / totalMs, meter.stop()};
            (pass == QLatin1String("insert") ? inserts : updates) << result;
            std::printf("run %d %-6s records=%lld total_ms=%lld records_per_s=%.0f max_ui_stall_ms=%lld\n", run + 1, pass,
                        recordCount, totalMs, result.recordsPerSecond, result.stallMs);
        }
    }
    for (const auto &[name, results] : {std::pair{"insert", inserts}, std::pair{"update", updates}}) {
        QList<double> rates;
        QList<qint64> stalls;
        for (const PassResult &result : results) {
            rates << result.recordsPerSecond;
            stalls << result.stallMs;
        }
        std::printf("median %-6s of %d runs: records_per_s=%.0f max_ui_stall_ms=%lld (worst %lld)\n", name, runs,
                    median(rates), median(stalls), *std::max_element(stalls.begin(), stalls.end()));
    }
    if (arguments.contains(QStringLiteral("--keep")))
        std::printf("database kept at %s\n", qPrintable(QDir(dataDir).filePath(QString::fromLatin1(DatabaseService::FileName))));
    return 0;
}
