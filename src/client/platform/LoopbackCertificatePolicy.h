#pragma once

#include <QSslCertificate>
#include <QString>

class QNetworkAccessManager;
class QObject;
class StreamRecordSource;

// Decides on certificates that failed the normal trust check: only the local streaming
// engine's own certificate is accepted, and only while a stream is being played.
class LoopbackCertificatePolicy
{
public:
    explicit LoopbackCertificatePolicy(const StreamRecordSource &streams);

    bool accepts(const QSslCertificate &certificate, const QString &host) const;

    // The process-wide policy; every network access manager of the process comes from
    // newNetworkAccessManager so its certificate errors go through the policy.
    static void install(const StreamRecordSource &streams);
    static QNetworkAccessManager *newNetworkAccessManager(QObject *parent);
    // Routes the manager's certificate errors through the policy (for managers of a
    // subclass, which newNetworkAccessManager cannot make).
    static void applyTo(QNetworkAccessManager *manager);

private:
    const StreamRecordSource &m_streams;
};
