#include "app/WindowCloseHandler.h"
#include "playback/StreamEngine.h"
#include "services/SecurityBridge.h"

#include <QCloseEvent>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <stdexcept>

namespace {

enum class Save { Quick, Hung, Failing };

// A hung save outlasts the handler's time limit by this much, then ends, so that the test
// can see it end instead of leaving it suspended when the process exits.
constexpr std::chrono::milliseconds HungSaveOverrun{500};

// A forced save as the handler sees it: noted, with whether the engine still had its
// stream record then (it must: the save comes before the engine stops).
QCoro::Task<> fakeSave(Save kind, const StreamEngine *engine, QList<bool> *recordSeen, bool *ended)
{
    recordSeen->append(engine->currentStreamRecord().has_value());
    if (kind == Save::Hung)
        co_await QCoro::sleepFor(WindowCloseHandler::SaveTimeout + HungSaveOverrun);
    *ended = true;
    if (kind == Save::Failing)
        throw std::runtime_error("disk full");
}

}

Q_DECLARE_METATYPE(Save)

class WindowCloseHandlerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closeEndsWithExitCodeZero_data()
    {
        QTest::addColumn<bool>("withCache");
        QTest::addColumn<bool>("withRecord");
        QTest::addColumn<Save>("save");
        QTest::addRow("before any playback") << false << false << Save::Quick;
        QTest::addRow("while playing, with an engine cache") << true << true << Save::Quick;
        QTest::addRow("while playing, the save hangs") << false << true << Save::Hung;
        QTest::addRow("while playing, the save fails") << false << true << Save::Failing;
    }
    void closeEndsWithExitCodeZero()
    {
        QFETCH(bool, withCache);
        QFETCH(bool, withRecord);
        QFETCH(Save, save);
        QTemporaryDir temp;
        const QString cache = temp.filePath("RcloneCache");
        if (withCache) {
            QVERIFY(QDir().mkpath(cache + "/chunks"));
            QFile chunk(cache + "/chunks/1");
            QVERIFY(chunk.open(QIODevice::WriteOnly));
        }
        SecurityBridge unbound;
        StreamEngine engine(unbound);
        if (withRecord)
            engine.openStreamRecord(QStringLiteral("https://127.0.0.1:40000/stream/x"));

        auto *window = new QWindow;
        window->create();
        QList<int> exitCodes;
        QList<bool> recordSeen;
        bool saveEnded = false;
        auto *handler = new WindowCloseHandler(engine, window, temp.path(), [&](int code) { exitCodes.append(code); },
                                               [&] { return fakeSave(save, &engine, &recordSeen, &saveEnded); });
        handler->preventClose();
        QElapsedTimer clock;
        clock.start();

        QCloseEvent first;
        QCoreApplication::sendEvent(window, &first);
        QVERIFY(!first.isAccepted());  // the window stays until the handler is done
        QCloseEvent second;
        QCoreApplication::sendEvent(window, &second);  // a second request while closing adds nothing

        QTRY_COMPARE_WITH_TIMEOUT(exitCodes, QList<int>{0}, 5000);
        QCOMPARE(recordSeen, QList<bool>{withRecord});
        // A hung save holds the close for its time limit, not longer.
        QVERIFY2(clock.elapsed() < WindowCloseHandler::SaveTimeout.count() + 1500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!engine.currentStreamRecord());
        QVERIFY(!QFile::exists(cache));
        QVERIFY(!window->handle());
        QTRY_VERIFY(saveEnded);  // the save keeps running after the exit was asked for
        delete window;
    }
};

QTEST_MAIN(WindowCloseHandlerTest)
#include "WindowCloseHandlerTest.moc"
