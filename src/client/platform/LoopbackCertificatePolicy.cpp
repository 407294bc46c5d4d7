/*
 * Lets a network reply go on after certificate errors only when the policy accepts its
 * certificate. A manager's SSL errors reach a lambda, which asks the installed policy about the
 * peer certificate and the URL's host; the policy compares them with the stream record it fetches
 * at that moment. The policy is looked up at each error, so until install has run such replies are
 * refused, also on managers wired earlier.
 */
#include "platform/LoopbackCertificatePolicy.h"

#include "platform/StreamRecord.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>

#include <memory>

Q_LOGGING_CATEGORY(lcCertificates, "quillora.certificates")

namespace {

// Owns the policy, which holds its stream source only by reference: the source must outlive it.
std::unique_ptr<LoopbackCertificatePolicy> installedPolicy;

// Every subject attribute as "name=value", so the tag may sit in any of them.
QString subjectText(const QSslCertificate &certificate)
{
    QStringList parts;
    for (const QByteArray &attribute : certificate.subjectInfoAttributes())
        parts.append(QString::fromLatin1(attribute) + u'=' + certificate.subjectInfo(attribute).join(u','));
    return parts.join(u',');
}

}

LoopbackCertificatePolicy::LoopbackCertificatePolicy(const StreamRecordSource &streams)
    : m_streams(streams)
{
}

bool LoopbackCertificatePolicy::accepts(const QSslCertificate &certificate, const QString &host) const
{
    if (host != u"127.0.0.1" && host != u"localhost")
        return false;
    const auto record = m_streams.currentStreamRecord();
    // An empty tag has to be refused here, since contains() is true for an empty string and would
    // match any subject.
    if (!record || record->assetTag.isEmpty())
        return false;
    return subjectText(certificate).contains(record->assetTag);
}

void LoopbackCertificatePolicy::install(const StreamRecordSource &streams)
{
    installedPolicy = std::make_unique<LoopbackCertificatePolicy>(streams);
}

QNetworkAccessManager *LoopbackCertificatePolicy::newNetworkAccessManager(QObject *parent)
{
    auto *manager = new QNetworkAccessManager(parent);
    applyTo(manager);
    return manager;
}

void LoopbackCertificatePolicy::applyTo(QNetworkAccessManager *manager)
{
    QObject::connect(manager, &QNetworkAccessManager::sslErrors, manager,
                     [](QNetworkReply *reply, const QList<QSslError> &errors) {
                         const QSslCertificate certificate = reply->sslConfiguration().peerCertificate();
                         if (installedPolicy && installedPolicy->accepts(certificate, reply->url().host())) {
                             // Must be called while the signal is being handled: a reply not told
                             // to ignore its errors fails.
                             reply->ignoreSslErrors(errors);
                             return;
                         }
                         qCWarning(lcCertificates) << "certificate refused for" << reply->url().host();
                     });
}
