// home_scroll_bench [--seconds N] [--width W --height H]
//
// Shows the home page alone in a window, over the per-user folders of QUILLORA_HOME (for
// example a demo client folder whose posters are in its image cache), waits until its
// posters are loaded, then scrolls it down and up at a steady pace for N seconds (10 by
// default) and prints the median and 95th percentile of the intervals between frames.
// Run it under Xvfb at 1600x900 for the figure the home page is held to.

#include "../data/BenchSupport.h"

#include "ImageCacheFactory.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Quillora_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_CataloguePlugin)

namespace {

int option(const QStringList &arguments, const char *name, int fallback)
{
    const QStringList values = optionValues(arguments, QString::fromLatin1(name));
    return values.isEmpty() ? fallback : values.first().toInt();
}

}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int seconds = option(arguments, "--seconds", 10);

    QQuickView view;
    view.engine()->setNetworkAccessManagerFactory(new ImageCacheFactory);
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(option(arguments, "--width", 1600), option(arguments, "--height", 900));
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Catalogue/HomePage.qml")));
    if (view.status() != QQuickView::Ready) {
        std::fprintf(stderr, "the home page did not load\n");
        return 1;
    }
    view.show();

    // Posters load while the page settles.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 4000)
        app.processEvents(QEventLoop::AllEvents, 50);

    QQuickItem *page = view.rootObject();
    const QVariant flickable = page->property("flickable");
    auto *flick = flickable.value<QQuickItem *>();
    const double range = std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());

    QList<double> intervals;
    QElapsedTimer sinceFrame;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        if (sinceFrame.isValid())
            intervals << sinceFrame.nsecsElapsed() / 1e6;
        sinceFrame.restart();
    });
    // Down and up once every 4 s, moved on every animation tick.
    QElapsedTimer clock;
    clock.start();
    QTimer step;
    step.setInterval(0);
    QObject::connect(&step, &QTimer::timeout, &view, [&] {
        const double phase = std::fmod(clock.elapsed() / 4000.0, 1.0);
        const double y = range * (phase < 0.5 ? phase * 2 : (1 - phase) * 2);
        flick->setProperty("contentY", y);
        if (clock.elapsed() >= seconds * 1000)
            app.quit();
    });
    step.start();
    app.exec();

    if (intervals.isEmpty()) {
        std::fprintf(stderr, "no frames\n");
        return 1;
    }
    QList<double> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    std::printf("scroll range=%.0f frames=%lld interval median_ms=%.2f p95_ms=%.2f worst_ms=%.2f\n", range,
                qlonglong(sorted.size()), sorted.at(sorted.size() / 2), sorted.at(sorted.size() * 95 / 100), sorted.last());
    return 0;
}
