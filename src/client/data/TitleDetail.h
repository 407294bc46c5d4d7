#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// A title decoded from a `movies` row or a backend record; the defaults are what a
// missing field reads as.
struct TitleDetail
{
    QString code;
    QString nameVi = QStringLiteral("Không có tên");
    QString nameEn;
    QString coverArt;
    QString thumbnail1;
    QString thumbnail2;
    QString linked = QStringLiteral("[]");
    QString description;
    QString genres;
    qint64 year = 0;
    QString status;
    qint64 episodeCount = 0;
    QString format;
    QString fAudio;
    QString fVideo;
    QString currentSeason;
    QString season;
    std::optional<QString> arlet;
    QString versionsJson = QStringLiteral("{}");
    QString availableLabelsJson = QStringLiteral("{}");
    QString testerLabelsJson = QStringLiteral("{}");
    QString episodeGroupsJson = QStringLiteral("{}");
    // "available_label_<version>" with that version's labels, in the stored order
    QList<QPair<QString, QStringList>> availableLabels;
};
