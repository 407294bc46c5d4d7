#include "playback/StreamEngine.h"

#include "services/SecurityBridge.h"

#include <QCoro/QCoroTimer>

StreamEngine::StreamEngine(SecurityBridge &bridge, QObject *parent)
    : QObject(parent)
    , m_bridge(bridge)
{
}

StreamEngine &StreamEngine::instance()
{
    static auto *engine = new StreamEngine(SecurityBridge::instance());
    return *engine;
}

StreamRecord StreamEngine::openStreamRecord(const QString &streamUrl)
{
    clearStreamRecord();
    m_record = StreamRecord{QString::fromLatin1(AssetTag), streamUrl};
    return *m_record;
}

void StreamEngine::clearStreamRecord()
{
    m_record.reset();
}

QCoro::Task<> StreamEngine::stop()
{
    m_bridge.stopProxy();
    m_bridge.stopRclone();
    QTimer settle;
    settle.start(200);
    co_await settle;
}
