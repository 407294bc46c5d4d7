// list_screens_bench [--rounds N] [--titles N] [--passes N] [--scroll-only] [--type T] [--group G]
//                    [--width W --height H]
//
// Over the per-user folders of QUILLORA_HOME (a data folder holding a large catalogue, for
// example one that ingest_bench --db <home>/data --keep left, with its token.key: the label
// columns open as in the app), in a window, inside a running event loop as in the app
// (deferred deletions happen):
//  1. search: SearchResultsScreen given a new query, as Enter in the search box does, N
//     times (30 by default) over a cycle of queries, each after a second without input; prints the median and 95th percentile
//     of the query part (count and first page answered) and of the whole (first page drawn),
//     and the CPU time the UI thread spent in the whole (the part other processes cannot
//     stretch).
//  2. scroll: GenericMovieScreen for a section (series of "Hoạt Hình Trung Quốc" by default)
//     scrolled down at a steady pace until its Nth title (1000 by default) is on screen;
//     prints the frame intervals and the longest UI-loop stall under the render loop that
//     ran (QSG_RENDER_LOOP=basic draws on the UI thread, so its stalls include software
//     rasterisation; threaded draws beside it, but the UI thread waits for it at each
//     synchronisation) and the most CPU time the UI thread itself spent within one stall,
//     and the resident size after a garbage collection every 200 titles loaded, with its
//     growth after the first 400, also without SQLite's own memory (its page cache fills up
//     to the size the store sets as pages are read); and how often
//     the UI thread spent more than a frame (16 ms) of CPU without a pass of its loop, and
//     how many of those followed a page's arrival; and at each report the bytes the loaded
//     entries themselves hold per title.
//     With --passes N (1 by default), the list is then scrolled back to the top and down to
//     the Nth title again, N - 1 times, at the same pace, everything loaded: the resident
//     size and heap in use at the bottom after each pass, and their growth from the second
//     pass to the last, which is what scrolling itself keeps (the first pass up builds the
//     rows the list keeps above the view).
// Run it under Xvfb at 1600x900.

#include "../data/BenchSupport.h"
#include "FrameProbe.h"
#include "ImageCacheFactory.h"

#include "platform/AppPaths.h"
#include "runner/RunnerSettings.h"
#include "screens/catalogue/CategoryListModel.h"
#include "screens/catalogue/SearchResultsModel.h"
#include "services/SecurityBridge.h"

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml/QQmlExtensionPlugin>

#include <sqlite3.h>

#include <cmath>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <functional>

Q_IMPORT_QML_PLUGIN(Quillora_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_CataloguePlugin)

namespace {

constexpr int WarmUpTitles = 400;
constexpr int ReportEvery = 200;
constexpr int QuietBeforeEnterMs = 1000;

QString option(const QStringList &arguments, const char *name, const QString &fallback)
{
    const QStringList values = optionValues(arguments, QString::fromLatin1(name));
    return values.isEmpty() ? fallback : values.first();
}

double percentile(QList<double> samples, double fraction)
{
    if (samples.isEmpty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples.at(std::min<qsizetype>(samples.size() - 1, qsizetype(fraction * samples.size())));
}

// Runs an event loop until `done` holds (checked on every pass of the loop) or `ms` pass;
// false on time-out.
bool runUntil(const std::function<bool()> &done, int ms = 20000)
{
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    check.setInterval(0);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.exit(0);
    });
    QTimer::singleShot(ms, &loop, [&] { loop.exit(1); });
    check.start();
    return loop.exec() == 0;
}

// Garbage the JS heap holds and objects waiting for deferred deletion are no growth.
// The heap this process has allocated and not freed, in KiB: unlike the resident size, it
// does not move with pages the allocator or the renderer keep. 0 where glibc is not there.
qint64 heapInUseKiB()
{
#ifdef __GLIBC__
    const struct mallinfo2 info = mallinfo2();
    return qint64((info.uordblks + info.hblkhd) / 1024);
#else
    return 0;
#endif
}

qint64 settledResidentKiB(QQmlEngine &engine)
{
    engine.collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return residentKiB();
}

int titleCardsBelow(QQuickItem *item)
{
    int count = 0;
    for (QQuickItem *child : item->childItems())
        count += titleCardsBelow(child) + (QByteArrayView(child->metaObject()->className()).startsWith("TitleCard_") ? 1 : 0);
    return count;
}

// Scrolls `grid` from where it is to `to` at 3000 px a second, moved on every pass of the loop.
void glide(QQuickItem *grid, double to)
{
    const double from = grid->property("contentY").toDouble();
    QElapsedTimer clock;
    clock.start();
    runUntil(
        [&] {
            const double moved = clock.elapsed() * 3.0;
            const double y = from < to ? std::min(to, from + moved) : std::max(to, from - moved);
            grid->setProperty("contentY", y);
            return y == to;
        },
        180000);
}

struct Page
{
    std::unique_ptr<QQuickView> view;
    FrameProbe *frames;
};

Page openPage(const QSize &size, const char *file, const QVariantMap &properties)
{
    Page page{std::make_unique<QQuickView>(), nullptr};
    QQuickView &view = *page.view;
    view.engine()->setNetworkAccessManagerFactory(new ImageCacheFactory);
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(size);
    page.frames = new FrameProbe(view);
    view.setInitialProperties(properties);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Catalogue/") + QLatin1String(file)));
    if (view.status() != QQuickView::Ready) {
        std::fprintf(stderr, "%s did not load\n", file);
        return {};
    }
    view.show();
    return page;
}

int benchSearch(const QSize &size, int rounds)
{
    const Page page = openPage(size, "SearchResultsScreen.qml", {{QStringLiteral("query"), QString()}});
    if (!page.view)
        return 1;
    QQuickItem *screen = page.view->rootObject();
    auto *model = qobject_cast<SearchResultsModel *>(screen->property("model").value<QObject *>());
    const QStringList queries{QStringLiteral("thần"), QStringLiteral("long phuong"), QStringLiteral("đấu phá"),
                              QStringLiteral("kiem"), QStringLiteral("tien nghich"), QStringLiteral("a")};
    qint64 settledNs = -1;
    QObject context;
    QObject::connect(model, &SearchResultsModel::settled, &context, [&] {
        if (!model->loading()) {
            settledNs = page.frames->nowNs();
            page.frames->arm();
        }
    });

    QList<double> queryMs, drawnMs, uiCpuMs;
    for (int round = 0; round <= rounds; ++round) {
        const QString query = queries.at(round % queries.size());
        // A user types the next query: what the last answer set moving (a scroll bar fading
        // out) has stopped by the time Enter comes.
        runUntil([] { return false; }, QuietBeforeEnterMs);
        settledNs = -1;
        const qint64 startNs = page.frames->nowNs();
        const qint64 startCpuNs = threadCpuNs();
        screen->setProperty("query", query);  // what Enter in the search box does
        if (!runUntil([&] { return settledNs >= 0 && page.frames->drawnNs() >= 0; })) {
            std::fprintf(stderr, "no page drawn for %s\n", qPrintable(query));
            return 1;
        }
        if (round > 0) {  // the first round warms the caches
            queryMs << (settledNs - startNs) / 1e6;
            drawnMs << (page.frames->drawnNs() - startNs) / 1e6;
            uiCpuMs << (threadCpuNs() - startCpuNs) / 1e6;
        }
    }
    std::printf("search: rounds=%lld render_loop=%s query median_ms=%.2f p95_ms=%.2f | Enter to first page drawn "
                "median_ms=%.2f p95_ms=%.2f | UI thread CPU in it median_ms=%.2f\n",
                qlonglong(queryMs.size()), qPrintable(page.frames->renderLoop()), percentile(queryMs, 0.5),
                percentile(queryMs, 0.95), percentile(drawnMs, 0.5), percentile(drawnMs, 0.95), percentile(uiCpuMs, 0.5));
    return 0;
}

int benchScroll(const QSize &size, int titles, int passes, const QString &type, const QString &group)
{
    const QVariantMap section{{QStringLiteral("title"), QStringLiteral("bench")}, {QStringLiteral("type"), type},
                              {QStringLiteral("group"), group}};
    const Page page = openPage(size, "GenericMovieScreen.qml", {{QStringLiteral("section"), section}});
    if (!page.view)
        return 1;
    QQmlEngine &engine = *page.view->engine();
    auto *model = qobject_cast<CategoryListModel *>(page.view->rootObject()->property("model").value<QObject *>());
    if (!runUntil([&] { return !model->loading(); }))
        return 1;
    auto *grid = page.view->rootObject()->findChild<QQuickItem *>(QStringLiteral("grid"));
    if (!grid || model->cells()->entryCount() == 0) {
        std::fprintf(stderr, "the section has no titles\n");
        return 1;
    }
    auto *cells = grid->property("contentItem").value<QQuickItem *>();
    // The first rows are built and drawn before the scroll starts.
    page.frames->arm();
    runUntil([&] { return page.frames->drawnNs() >= 0; });
    runUntil([] { return false; }, 500);

    // 3000 px a second of scrolling time, moved on every pass of the loop, until the row of
    // the wanted title is in view (waiting at the end for each page, as a user would). The pauses for the resident size are neither scrolling
    // time nor stalls.
    // A list of card rows names its row height; a grid view, its cell height.
    const QVariant namedRowHeight = grid->property("rowHeight");
    const double rowHeight = (namedRowHeight.isValid() ? namedRowHeight : grid->property("cellHeight")).toDouble();
    const int columns = grid->property("columns").toInt();
    const double target = std::ceil(double(titles) / columns) * rowHeight - grid->height();
    QElapsedTimer clock;
    qint64 pausedMs = 0;
    qint64 longestStall = 0;
    double longestBusy = 0;
    LoopStallMeter stalls;
    // Stretches of more than a frame of UI-thread CPU, and page arrivals, by wall clock.
    QList<qint64> busyEnds, pageArrivals;
    const auto nowMs = [] {
        QElapsedTimer now;
        now.start();
        return now.msecsSinceReference();
    };
    QObject pageWatch;
    QObject::connect(model, &CategoryListModel::settled, &pageWatch, [&] { pageArrivals << nowMs(); });
    int nextReport = ReportEvery;
    qint64 warmResident = 0, lastResident = 0, warmSqlite = 0, lastSqlite = 0, warmHeap = 0, lastHeap = 0;
    int warmTitles = 0, lastTitles = 0;
    bool failed = false;

    QEventLoop loop;
    QTimer step;
    step.setTimerType(Qt::PreciseTimer);
    step.setInterval(0);
    QObject::connect(&step, &QTimer::timeout, &loop, [&] {
        // Like a wheel, the scroll stops at the end of what is loaded until the next page comes.
        const double end = grid->property("originY").toDouble() + grid->property("contentHeight").toDouble()
            - grid->height();
        const double y = std::min({target, end, (clock.elapsed() - pausedMs) * 3.0});
        grid->setProperty("contentY", y);
        const int loaded = model->cells()->entryCount();
        if (loaded >= nextReport) {
            QElapsedTimer pause;
            pause.start();
            longestStall = std::max(longestStall, stalls.stop());
            longestBusy = std::max(longestBusy, stalls.longestBusyMs());
            busyEnds << stalls.busyOverFrameEndsMs();
            page.frames->setCollecting(false);
            const qint64 resident = settledResidentKiB(engine);
            const QList<QQuickItem *> rows = cells->childItems();
            const auto shown = std::count_if(rows.begin(), rows.end(), [](QQuickItem *row) { return row->isVisible(); });
            const qint64 sqlite = sqlite3_memory_used() / 1024;
            const qint64 heap = heapInUseKiB();
            std::printf("scroll: titles loaded=%d rows=%lld shown=%lld title cards=%d rss_kib=%lld sqlite_kib=%lld "
                        "heap_kib=%lld loaded_rows_bytes_per_title=%lld\n",
                        loaded, qlonglong(rows.size()), qlonglong(shown), titleCardsBelow(cells), resident, sqlite, heap,
                        qlonglong(model->cells()->heldBytes() / loaded));
            if (warmTitles == 0 && loaded >= WarmUpTitles) {
                warmTitles = loaded;
                warmResident = resident;
                warmSqlite = sqlite;
                warmHeap = heap;
            }
            lastTitles = loaded;
            lastResident = resident;
            lastSqlite = sqlite;
            lastHeap = heap;
            nextReport = loaded - loaded % ReportEvery + ReportEvery;
            page.frames->setCollecting(true);
            stalls.start();
            pausedMs += pause.elapsed();
        }
        if (y >= target && !model->loadingMore()) {
            loop.quit();
        } else if (clock.elapsed() > 180000 || (!model->hasMore() && loaded < titles)) {
            std::fprintf(stderr, "only %d titles in the section\n", loaded);
            failed = true;
            loop.quit();
        }
    });
    clock.start();
    page.frames->setCollecting(true);
    stalls.start();
    step.start();
    loop.exec();
    step.stop();  // it would go on holding the list at the target through the later passes
    longestStall = std::max(longestStall, stalls.stop());
    longestBusy = std::max(longestBusy, stalls.longestBusyMs());
    busyEnds << stalls.busyOverFrameEndsMs();
    page.frames->setCollecting(false);
    if (failed)
        return 1;

    const QList<double> intervals = page.frames->intervalsMs();
    const QList<double> frameWork = page.frames->frameWorkMs();
    std::printf("scroll: to title %d in %.1f s render_loop=%s frames=%lld interval median_ms=%.2f p95_ms=%.2f "
                "worst_ms=%.2f | sync to swap median_ms=%.2f worst_ms=%.2f | longest_ui_loop_stall_ms=%lld "
                "longest_ui_thread_busy_ms=%.1f\n",
                titles, (clock.elapsed() - pausedMs) / 1000.0, qPrintable(page.frames->renderLoop()),
                qlonglong(intervals.size()), percentile(intervals, 0.5), percentile(intervals, 0.95),
                percentile(intervals, 1.0), percentile(frameWork, 0.5), percentile(frameWork, 1.0), longestStall, longestBusy);
    const auto afterPage = std::count_if(busyEnds.begin(), busyEnds.end(), [&](qint64 end) {
        return std::any_of(pageArrivals.begin(), pageArrivals.end(), [end](qint64 page) { return end >= page && end - page < 100; });
    });
    std::printf("scroll: UI thread busy over 16 ms (CPU) %lld times, %lld of them within 100 ms after a page arrived "
                "(%lld pages)\n",
                qlonglong(busyEnds.size()), qlonglong(afterPage), qlonglong(pageArrivals.size()));
    const qint64 finalResident = settledResidentKiB(engine);
    const qint64 finalHeap = heapInUseKiB();
    std::printf("scroll: pass 1 at title %d rss_kib=%lld heap_kib=%lld\n", titles, finalResident, finalHeap);
    // From the second pass on: the first scroll back up builds the rows above the view that
    // the list keeps from then on.
    qint64 secondResident = 0, secondHeap = 0, passResident = 0, passHeap = 0;
    for (int pass = 2; pass <= passes; ++pass) {
        glide(grid, grid->property("originY").toDouble());
        glide(grid, target);
        runUntil([] { return false; }, 500);  // the last rows' cards finish building
        passResident = settledResidentKiB(engine);
        passHeap = heapInUseKiB();
        std::printf("scroll: pass %d at title %d rss_kib=%lld heap_kib=%lld titles loaded=%d title cards=%d\n", pass,
                    titles, passResident, passHeap, model->cells()->entryCount(), titleCardsBelow(cells));
        if (pass == 2) {
            secondResident = passResident;
            secondHeap = passHeap;
        }
    }
    if (passes > 2) {
        std::printf("scroll: growth from pass 2 to pass %d (back to the top and down again, nothing loaded): resident "
                    "%lld KiB, heap in use %lld KiB\n",
                    passes, passResident - secondResident, passHeap - secondHeap);
    }
    if (warmTitles > 0 && lastTitles > warmTitles) {
        const qint64 growth = lastResident - warmResident;
        const qint64 withoutSqlite = growth - (lastSqlite - warmSqlite);
        std::printf("scroll: resident growth from title %d to %d: %lld KiB (%.1f KiB per 200 titles), without SQLite's "
                    "%lld KiB (%.1f KiB per 200 titles); at the end rss_kib=%lld\n",
                    warmTitles, lastTitles, growth, growth * 200.0 / (lastTitles - warmTitles), withoutSqlite,
                    withoutSqlite * 200.0 / (lastTitles - warmTitles), finalResident);
        std::printf("scroll: heap in use growth from title %d to %d: %lld KiB (%.1f KiB per 200 titles)\n", warmTitles,
                    lastTitles, lastHeap - warmHeap, (lastHeap - warmHeap) * 200.0 / (lastTitles - warmTitles));
    }
    return 0;
}

}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The label columns open as in the app, with the key the catalogue was written with.
    RunnerSettings::setCurrent({QStringLiteral("bench"), QString(), QDir(AppPaths::dataDir()).filePath(QStringLiteral("token.key"))});
    if (!SecurityBridge::instance().bindToExecutable())
        std::fprintf(stderr, "warning: runner exports not found, protected columns stay closed\n");
    const QSize size(option(arguments, "--width", QStringLiteral("1600")).toInt(),
                     option(arguments, "--height", QStringLiteral("900")).toInt());
    if (!arguments.contains(QStringLiteral("--scroll-only"))) {
        if (const int failed = benchSearch(size, option(arguments, "--rounds", QStringLiteral("30")).toInt()))
            return failed;
    }
    return benchScroll(size, option(arguments, "--titles", QStringLiteral("1000")).toInt(),
                       option(arguments, "--passes", QStringLiteral("1")).toInt(),
                       option(arguments, "--type", QStringLiteral("series")),
                       option(arguments, "--group", QString::fromUtf8("Hoạt Hình Trung Quốc")));
}
