// search_bench --db DIR [--query TEXT]... [--rounds N]
//
// Times one search as the search screen runs it: the count and the first page of 18 results
// in one job (searchFirstPage), by Vietnamese name, newest first. Prints the median and 95th percentile per
// query and over all of them. DIR is a data folder holding QuilloraDatabase.db (for
// example one that ingest_bench --keep left).

#include "BenchSupport.h"

#include "data/DatabaseService.h"
#include "platform/PreferencesStore.h"
#include "services/SecurityBridge.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

QCoro::Task<qint64> searchOnce(DatabaseService *service, QString query)
{
    const DatabaseService::SearchFirstPage first =
        co_await service->searchFirstPage(query, QStringLiteral("name_vi"), QStringLiteral("newest"));
    co_return first.total + first.rows.size();
}

double percentile(QList<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    return samples.at(std::min<qsizetype>(samples.size() - 1, qsizetype(fraction * samples.size())));
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QStringList dirs = optionValues(arguments, QStringLiteral("--db"));
    if (dirs.isEmpty() || !QFile::exists(QDir(dirs.first()).filePath(QString::fromLatin1(DatabaseService::FileName)))) {
        std::fprintf(stderr, "usage: search_bench --db DIR [--query TEXT]... [--rounds N]  (DIR holds %s)\n",
                     DatabaseService::FileName);
        return 2;
    }
    QStringList queries = optionValues(arguments, QStringLiteral("--query"));
    if (queries.isEmpty())
        queries = {QStringLiteral("a"), QStringLiteral("thần"), QStringLiteral("Đấu Phá"), QStringLiteral("long phuong"),
                   QStringLiteral("phần 3"), QStringLiteral("không có"), QStringLiteral("xyz")};
    const QStringList rounds = optionValues(arguments, QStringLiteral("--rounds"));
    const int roundCount = rounds.isEmpty() ? 30 : rounds.first().toInt();

    QTemporaryDir scratch;
    PreferencesStore preferences(scratch.filePath(QStringLiteral("prefs.json")));
    SecurityBridge bridge;
    DatabaseService service(dirs.first(), preferences, bridge);
    QCoro::waitFor(service.getDatabase());

    QList<double> all;
    for (const QString &query : queries) {
        QList<double> samples;
        qint64 found = 0;
        QCoro::waitFor(searchOnce(&service, query));  // warm the page cache
        for (int i = 0; i < roundCount; ++i) {
            QElapsedTimer clock;
            clock.start();
            found = QCoro::waitFor(searchOnce(&service, query));
            samples << clock.nsecsElapsed() / 1e6;
        }
        all << samples;
        std::printf("%-14s matches+page=%-6lld median_ms=%.2f p95_ms=%.2f\n", qPrintable(query), found,
                    percentile(samples, 0.5), percentile(samples, 0.95));
    }
    std::printf("all queries    median_ms=%.2f p95_ms=%.2f\n", percentile(all, 0.5), percentile(all, 0.95));
    return 0;
}
