// ingest_bench --records FILE [--db DIR] [--keep]
//
// Decodes a catalogue sync body {"movies":[...]} and ingests it into an empty database,
// then decodes and ingests the same body again (all updates). For each pass prints the
// decoding and ingestion times, records per second end to end, and the longest stall of
// the UI thread's event loop meanwhile. The body is decoded on a helper thread, as the
// sync does it, so the UI loop stays free. DIR is the data folder that receives
// QuilloraDatabase.db (a temporary folder by default); --keep leaves it in place.

#include "BenchSupport.h"

#include "app/PreferencesStore.h"
#include "data/DatabaseService.h"
#include "runner/RunnerSettings.h"
#include "services/SecurityBridge.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

// Decodes on a helper thread while the calling loop keeps running.
QJsonArray decodeOffThread(const QByteArray &body)
{
    QJsonArray records;
    QThread *thread = QThread::create([&body, &records] {
        records = QJsonDocument::fromJson(body).object().value(QLatin1String("movies")).toArray();
    });
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    delete thread;
    return records;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QStringList files = optionValues(arguments, QStringLiteral("--records"));
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: ingest_bench --records FILE [--db DIR] [--keep]\n");
        return 2;
    }
    QFile file(files.first());
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(files.first()));
        return 1;
    }
    const QByteArray body = file.readAll();

    QTemporaryDir temporary;
    const QStringList dirs = optionValues(arguments, QStringLiteral("--db"));
    const QString dataDir = dirs.isEmpty() ? temporary.path() : dirs.first();
    temporary.setAutoRemove(!arguments.contains(QStringLiteral("--keep")));
    QDir(dataDir).mkpath(QStringLiteral("."));
    QFile::remove(QDir(dataDir).filePath(QString::fromLatin1(DatabaseService::FileName)));

    RunnerSettings::setCurrent({QStringLiteral("bench"), QString(), QDir(dataDir).filePath(QStringLiteral("token.key"))});
    SecurityBridge bridge;
    if (!bridge.bindToExecutable())
        std::fprintf(stderr, "warning: runner exports not found, protected columns will be empty\n");
    PreferencesStore preferences(QDir(dataDir).filePath(QStringLiteral("prefs.json")));
    DatabaseService service(dataDir, preferences, bridge);
    QCoro::waitFor(service.getDatabase());

    LoopStallMeter meter;
    for (const char *pass : {"insert", "update"}) {
        meter.start();
        QElapsedTimer clock;
        clock.start();
        const QJsonArray records = decodeOffThread(body);
        const qint64 decodeMs = clock.elapsed();
        QCoro::waitFor(service.ingestTitles(records));
        const qint64 totalMs = clock.elapsed();
        const qint64 stallMs = meter.stop();
        std::printf("%-6s records=%lld decode_ms=%lld ingest_ms=%lld total_ms=%lld records_per_s=%.0f max_ui_stall_ms=%lld\n",
                    pass, qint64(records.size()), decodeMs, totalMs - decodeMs, totalMs,
                    records.size() * 1000.0 / std::max<qint64>(totalMs, 1), stallMs);
    }
    if (arguments.contains(QStringLiteral("--keep")))
        std::printf("database kept at %s\n", qPrintable(QDir(dataDir).filePath(QString::fromLatin1(DatabaseService::FileName))));
    return 0;
}
