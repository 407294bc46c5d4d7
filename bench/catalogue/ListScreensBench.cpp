// list_screens_bench [--rounds N] [--titles N] [--scroll-only] [--type T] [--group G] [--width W --height H]
//
// Over the per-user folders of QUILLORA_HOME (a data folder holding a large catalogue, for
// example one that ingest_bench --keep left), in a window:
//  1. search: SearchResultsScreen given a new query, as Enter in the search box does, N
//     times (30 by default) over a cycle of queries; prints the median and 95th percentile
//     of the query part (count and first page answered) and of the whole (first page drawn).
//  2. scroll: GenericMovieScreen for a section (series of "Hoạt Hình Trung Quốc" by default)
//     scrolled down at a steady pace until its Nth title (1000 by default) is on screen;
//     prints the frame intervals, the longest UI-loop stall, and the resident size and the
//     number of cells as the loaded titles grow.
// Run it under Xvfb at 1600x900.

#include "../data/BenchSupport.h"

#include "screens/catalogue/CategoryListModel.h"
#include "screens/catalogue/SearchResultsModel.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml/QQmlExtensionPlugin>

#include <cmath>

Q_IMPORT_QML_PLUGIN(Quillora_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_CataloguePlugin)

namespace {

QString option(const QStringList &arguments, const char *name, const QString &fallback)
{
    const QStringList values = optionValues(arguments, QString::fromLatin1(name));
    return values.isEmpty() ? fallback : values.first();
}

double percentile(QList<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    return samples.at(std::min<qsizetype>(samples.size() - 1, qsizetype(fraction * samples.size())));
}

// Runs the event loop until `done` holds or `ms` pass; false on time-out.
bool spinUntil(QGuiApplication &app, const std::function<bool()> &done, int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

bool openPage(QQuickView &view, const char *file, const QVariantMap &properties)
{
    view.setInitialProperties(properties);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Catalogue/") + QLatin1String(file)));
    if (view.status() != QQuickView::Ready) {
        std::fprintf(stderr, "%s did not load\n", file);
        return false;
    }
    view.show();
    return true;
}

int benchSearch(QGuiApplication &app, QQuickView &view, int rounds)
{
    if (!openPage(view, "SearchResultsScreen.qml", {{QStringLiteral("query"), QString()}}))
        return 1;
    auto *model = qobject_cast<SearchResultsModel *>(view.rootObject()->property("model").value<QObject *>());
    const QStringList queries{QStringLiteral("thần"), QStringLiteral("long phuong"), QStringLiteral("đấu phá"),
                              QStringLiteral("kiem"), QStringLiteral("tien nghich"), QStringLiteral("a")};
    bool swapped = false;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &app, [&] { swapped = true; });

    QList<double> queryMs, drawnMs;
    for (int round = 0; round <= rounds; ++round) {
        const QString query = queries.at(round % queries.size());
        bool settled = false;
        const auto connection = QObject::connect(model, &SearchResultsModel::settled, &app, [&] { settled = true; });
        QElapsedTimer clock;
        clock.start();
        view.rootObject()->setProperty("query", query);  // what Enter in the search box does
        const bool answered = spinUntil(app, [&] { return settled && !model->loading(); });
        QObject::disconnect(connection);
        if (!answered) {
            std::fprintf(stderr, "no answer for %s\n", qPrintable(query));
            return 1;
        }
        const double queried = clock.nsecsElapsed() / 1e6;
        swapped = false;
        spinUntil(app, [&] { return swapped; });
        const double drawn = clock.nsecsElapsed() / 1e6;
        if (round > 0) {  // the first round warms the caches
            queryMs << queried;
            drawnMs << drawn;
        }
    }
    std::printf("search: rounds=%lld query median_ms=%.2f p95_ms=%.2f | Enter to first page drawn median_ms=%.2f p95_ms=%.2f\n",
                qlonglong(queryMs.size()), percentile(queryMs, 0.5), percentile(queryMs, 0.95), percentile(drawnMs, 0.5),
                percentile(drawnMs, 0.95));
    return 0;
}

int benchScroll(QGuiApplication &app, QQuickView &view, int titles, const QString &type, const QString &group)
{
    const QVariantMap section{{QStringLiteral("title"), QStringLiteral("bench")}, {QStringLiteral("type"), type},
                              {QStringLiteral("group"), group}};
    if (!openPage(view, "GenericMovieScreen.qml", {{QStringLiteral("section"), section}}))
        return 1;
    auto *model = qobject_cast<CategoryListModel *>(view.rootObject()->property("model").value<QObject *>());
    if (!spinUntil(app, [&] { return !model->loading(); }))
        return 1;
    auto *grid = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("grid"));
    if (!grid || model->cells()->entryCount() == 0) {
        std::fprintf(stderr, "the section has no titles\n");
        return 1;
    }

    QList<double> intervals;
    QElapsedTimer sinceFrame;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &app, [&] {
        if (sinceFrame.isValid())
            intervals << sinceFrame.nsecsElapsed() / 1e6;
        sinceFrame.restart();
    });
    LoopStallMeter stalls;
    stalls.start();
    // 3000 px a second, moved on every tick, until the row of the wanted title is in view.
    const double cellHeight = grid->property("cellHeight").toDouble();
    const int columns = grid->property("columns").toInt();
    const double target = std::ceil(double(titles) / columns) * cellHeight - grid->height();
    QElapsedTimer clock;
    clock.start();
    int nextReport = 200;
    while (true) {
        const double y = std::min(target, clock.elapsed() * 3.0);
        grid->setProperty("contentY", y);
        app.processEvents(QEventLoop::AllEvents, 5);
        const int loaded = model->cells()->entryCount();
        if (loaded >= nextReport) {
            view.engine()->collectGarbage();  // garbage the JS heap holds is no growth
            app.processEvents();
            const QList<QQuickItem *> cells = grid->property("contentItem").value<QQuickItem *>()->childItems();
            const auto shown = std::count_if(cells.begin(), cells.end(), [](QQuickItem *cell) { return cell->isVisible(); });
            std::printf("scroll: titles loaded=%d cells=%lld shown=%lld rss_kib=%lld\n", loaded, qlonglong(cells.size()),
                        qlonglong(shown), residentKiB());
            nextReport += 200;
        }
        if (y >= target && !model->loadingMore())
            break;
        if (clock.elapsed() > 120000 || (!model->hasMore() && loaded < titles)) {
            std::fprintf(stderr, "only %d titles in the section\n", loaded);
            return 1;
        }
    }
    const qint64 longestStall = stalls.stop();
    std::printf("scroll: to title %d in %.1f s frames=%lld interval median_ms=%.2f p95_ms=%.2f worst_ms=%.2f "
                "longest_loop_stall_ms=%lld\n",
                titles, clock.elapsed() / 1000.0, qlonglong(intervals.size()), percentile(intervals, 0.5),
                percentile(intervals, 0.95), percentile(intervals, 1.0), longestStall);
    return 0;
}

}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(option(arguments, "--width", QStringLiteral("1600")).toInt(),
                option(arguments, "--height", QStringLiteral("900")).toInt());
    if (!arguments.contains(QStringLiteral("--scroll-only"))) {
        if (const int failed = benchSearch(app, view, option(arguments, "--rounds", QStringLiteral("30")).toInt()))
            return failed;
    }
    QQuickView scrollView;
    scrollView.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    scrollView.setResizeMode(QQuickView::SizeRootObjectToView);
    scrollView.resize(view.size());
    view.close();
    return benchScroll(app, scrollView, option(arguments, "--titles", QStringLiteral("1000")).toInt(),
                       option(arguments, "--type", QStringLiteral("series")),
                       option(arguments, "--group", QString::fromUtf8("Hoạt Hình Trung Quốc")));
}
