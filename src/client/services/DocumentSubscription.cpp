/*
 * Runs one server read at a time and reports only differences. The timer and outside callers both
 * enter through pollNow(), which starts poll() or, while a read is under way, just notes that
 * another is wanted; poll() then goes round again once its read has ended.
 */
#include "services/DocumentSubscription.h"

#include "common/Clock.h"
#include "services/Firestore.h"

#include <exception>
#include <optional>

DocumentSubscription::DocumentSubscription(Firestore &firestore, QString collection, QString id, QObject *parent)
    : QObject(parent)
    , m_firestore(&firestore)
    , m_collection(std::move(collection))
    , m_id(std::move(id))
{
    m_timer.setInterval(Clock::delayMs(PollIntervalMs));
    connect(&m_timer, &QTimer::timeout, this, &DocumentSubscription::pollNow);
    m_timer.start();
    pollNow();
}

void DocumentSubscription::pollNow()
{
    if (m_polling) {
        m_pollAgain = true;
        return;
    }
    poll();
}

QCoro::Task<> DocumentSubscription::poll()
{
    if (!m_firestore)
        co_return;
    // This object may be deleted during the read or by a slot of the signals below, so self is
    // checked before members are touched again.
    QPointer<DocumentSubscription> self(this);
    m_polling = true;
    m_pollAgain = false;
    // An optional, not a plain snapshot: GCC 12 at -O2 corrupted a class object assigned
    // from co_await inside this try block.
    std::optional<DocumentSnapshot> snapshot;
    QString failure;
    try {
        snapshot = co_await m_firestore->getDocument(m_collection, m_id, Firestore::Source::Server);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    m_polling = false;
    if (!snapshot) {
        Q_EMIT failed(failure);
    } else if (!m_reported || snapshot->exists != m_last.exists || snapshot->updateTime != m_last.updateTime) {
        m_reported = true;
        m_last = *snapshot;
        Q_EMIT snapshotChanged(m_last);
    }
    if (self && m_pollAgain)
        pollNow();
}
