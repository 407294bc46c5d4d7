#pragma once

#include "services/DocumentSnapshot.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

class Firestore;

// A live view of one document, for as long as the object lives. The REST interface has no
// listen stream, so this polls the server every PollIntervalMs and reports a snapshot
// whenever the document's update time (or its existence) changed; the first read always
// reports. Writes through the same Firestore trigger an immediate poll.
class DocumentSubscription : public QObject
{
    Q_OBJECT

public:
    static constexpr int PollIntervalMs = 3000;

    DocumentSubscription(Firestore &firestore, QString collection, QString id, QObject *parent);

    QString collection() const { return m_collection; }
    QString id() const { return m_id; }

    void pollNow();

Q_SIGNALS:
    void snapshotChanged(const DocumentSnapshot &snapshot);
    // A poll failed; polling goes on, so the view recovers with the connection.
    void failed(const QString &message);

private:
    QCoro::Task<> poll();

    QPointer<Firestore> m_firestore;
    QString m_collection;
    QString m_id;
    QTimer m_timer;
    bool m_polling = false;
    bool m_pollAgain = false;
    bool m_reported = false;
    DocumentSnapshot m_last;
};
