#include "data/DatabaseWorker.h"

DatabaseWorker::DatabaseWorker()
    : m_context(new QObject)
{
    m_thread.setObjectName(QStringLiteral("DatabaseWorker"));
    m_context->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

DatabaseWorker::~DatabaseWorker()
{
    // A blocking no-op job returns only after every job queued before it has run.
    QMetaObject::invokeMethod(m_context, [] {}, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void DatabaseWorker::enqueue(std::function<void()> job)
{
    QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
}
