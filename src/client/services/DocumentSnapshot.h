#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// One document as read: its fields as plain JSON (see FirestoreValueCodec).
struct DocumentSnapshot
{
    bool exists = false;
    QJsonObject fields;
    QString updateTime;  // RFC 3339, as the service wrote it
    bool fromCache = false;
};

Q_DECLARE_METATYPE(DocumentSnapshot)
