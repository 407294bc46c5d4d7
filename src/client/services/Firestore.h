#pragma once

#include "services/DocumentSnapshot.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

struct DeploymentSettings;
class DocumentSubscription;
class FirebaseAuth;

// Single documents of the hosted document database over its public REST interface
// (Cloud Firestore v1), or an emulator-style server when the deployment names one.
// Requests carry the signed-in user's ID token when there is a user.
class Firestore : public QObject
{
    Q_OBJECT

public:
    enum class Source {
        Server,          // the server's answer or an error
        ServerThenCache  // the server's answer; when it cannot be had, the last good read
    };

    // `cacheFile` keeps the last good reads across runs; empty keeps them in memory only.
    Firestore(const DeploymentSettings &settings, FirebaseAuth &auth, QString cacheFile = {},
              QObject *parent = nullptr);

    // A missing document is a snapshot with exists = false. Failures throw NetworkError,
    // AuthError or PlainError (the service's error message and status).
    QCoro::Task<DocumentSnapshot> getDocument(QString collection, QString id, Source source = Source::Server);

    // Merges `fields` (plain JSON) into the document, creating it when missing: each
    // top-level field given replaces its value, all other fields stay.
    QCoro::Task<> mergeDocument(QString collection, QString id, QJsonObject fields);

    // A live view of one document. There is no listen stream in the REST interface, so
    // it polls; see DocumentSubscription. Owned by `parent`.
    DocumentSubscription *subscribe(const QString &collection, const QString &id, QObject *parent);

private:
    QUrl documentUrl(const QString &collection, const QString &id) const;
    QCoro::Task<QNetworkRequest> authorisedRequest(QUrl url, QByteArray contentType) const;
    QCoro::Task<DocumentSnapshot> readFromServer(QString collection, QString id);
    void remember(const QString &path, const DocumentSnapshot &snapshot);
    void loadCache();

    QString m_documentsBase;  // ".../v1/projects/{project}/databases/(default)/documents"
    FirebaseAuth &m_auth;
    QString m_cacheFile;
    QHash<QString, DocumentSnapshot> m_cache;
    QList<QPointer<DocumentSubscription>> m_subscriptions;
};
