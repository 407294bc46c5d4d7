#pragma once

#include <QJsonObject>
#include <QString>

class DataFolder;

// The client's deployment settings (`quillora.json`) pointing at this server.
namespace ClientConfig {
QJsonObject build(const DataFolder &folder, const QString &baseUrl, const QString &supportChatUrl,
                  const QString &renewalUrl);
}
