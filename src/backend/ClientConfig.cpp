/*
 * Builds the client's settings object from a data folder's identity and keys plus the URLs passed
 * in. The folder must be loaded first, since its keys are empty strings until then.
 */
#include "backend/ClientConfig.h"

#include "backend/DataFolder.h"

#include <QJsonArray>
#include <QUrl>

namespace ClientConfig {

QJsonObject build(const DataFolder &folder, const QString &baseUrl, const QString &supportChatUrl,
                  const QString &renewalUrl)
{
    // Trailing slashes go first, so the three endpoint entries below share one form; a base ending
    // in "//" loses both.
    QString base = baseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString project = folder.projectId();
    // authDomain is the host without scheme or port, and stays empty if the base has no scheme.
    return QJsonObject{
        {"backendBaseUrl", base},
        {"firebase", QJsonObject{
                         {"apiKey", folder.webApiKey()},
                         {"appId", "1:000000000000:web:" + project},
                         {"messagingSenderId", "000000000000"},
                         {"projectId", project},
                         {"authDomain", QUrl(base).host()},
                         {"storageBucket", project + ".local"},
                         {"measurementId", ""},
                     }},
        {"authEndpoint", base},
        {"firestoreEndpoint", base},
        {"supportChatUrl", supportChatUrl},
        {"renewalUrl", renewalUrl},
        {"clientApiKey", folder.clientApiKey()},
        {"engineCredentialsKey", folder.engineCredentialsKey()},
        {"extraCaCertificates", QJsonArray()},
    };
}

}
