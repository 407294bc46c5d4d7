/*
 * Hands links to an opener function passed in at construction, which create() sets to the
 * desktop's URL handler.
 */
#include "screens/catalogue/ExternalLinks.h"

#include "platform/DeploymentSettings.h"

#include <QDesktopServices>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLinks, "quillora.links")

ExternalLinks::ExternalLinks(QUrl supportChat, QUrl renewal, Opener opener, QObject *parent)
    : QObject(parent)
    , m_supportChat(std::move(supportChat))
    , m_renewal(std::move(renewal))
    , m_opener(opener)
{
}

ExternalLinks *ExternalLinks::create(QQmlEngine *, QJSEngine *)
{
    const DeploymentSettings &settings = DeploymentSettings::current();
    // Created without a parent: the QML engine takes ownership of a singleton returned from here.
    return new ExternalLinks(settings.supportChatUrl, settings.renewalUrl, &QDesktopServices::openUrl);
}

bool ExternalLinks::open(const QString &link) const
{
    const QUrl url(link);
    // The opener runs only for a valid, non-empty URL. A rejected link and a refusal by the opener
    // end in the same debug line and false.
    if (url.isValid() && !url.isEmpty() && m_opener(url))
        return true;
    qCDebug(lcLinks).noquote() << QStringLiteral("Không thể mở liên kết: ") + link;
    return false;
}
