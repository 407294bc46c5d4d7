#pragma once

#include "data/TitleRecordList.h"

#include <QJsonArray>
#include <QJsonDocument>

// Decoded records as the JSON text ingestion reads. A QJsonObject keeps its members sorted
// by name, so a test whose member order matters writes the text itself.
inline TitleRecordList recordsOf(const QJsonArray &records)
{
    return *TitleRecordList::fromJson(QJsonDocument(records).toJson(QJsonDocument::Compact));
}
