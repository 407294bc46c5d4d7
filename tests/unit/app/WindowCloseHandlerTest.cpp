#include "app/WindowCloseHandler.h"
#include "playback/StreamEngine.h"
#include "services/SecurityBridge.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

class WindowCloseHandlerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closeEndsWithExitCodeZero_data()
    {
        QTest::addColumn<bool>("withCache");
        QTest::addColumn<bool>("withRecord");
        QTest::addRow("before any playback") << false << false;
        QTest::addRow("while playing, with an engine cache") << true << true;
    }
    void closeEndsWithExitCodeZero()
    {
        QFETCH(bool, withCache);
        QFETCH(bool, withRecord);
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
        auto *handler = new WindowCloseHandler(engine, window, temp.path(), [&](int code) { exitCodes.append(code); });
        handler->preventClose();

        QCloseEvent first;
        QCoreApplication::sendEvent(window, &first);
        QVERIFY(!first.isAccepted());  // the window stays until the handler is done
        QCloseEvent second;
        QCoreApplication::sendEvent(window, &second);  // a second request while closing adds nothing

        QTRY_COMPARE(exitCodes, QList<int>{0});
        QVERIFY(!engine.currentStreamRecord());
        QVERIFY(!QFile::exists(cache));
        QVERIFY(!window->handle());
        delete window;
    }
};

QTEST_MAIN(WindowCloseHandlerTest)
#include "WindowCloseHandlerTest.moc"
