#pragma once

#include <QObject>
#include <QPointF>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqml.h>

class SecurityBridge;

// What the cards and the home page show, computed from catalogue rows for QML to bind to.
// Every text, badge and number of a card comes from here (see CardRules and HomeLayout).
class CatalogueRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double previewWidth READ previewWidth CONSTANT)

public:
    explicit CatalogueRules(const SecurityBridge &bridge, QObject *parent = nullptr);
    static CatalogueRules *create(QQmlEngine *, QJSEngine *);

    double previewWidth() const;

    // CardRules::titleCard.
    Q_INVOKABLE QVariantMap titleCard(const QVariantMap &row, bool newEpisode) const;
    // Keys: title, suffix, nameEn, year, progress, poster.
    Q_INVOKABLE QVariantMap rankingCard(const QVariantMap &row) const;
    // Keys: title, suffix, progress, poster.
    Q_INVOKABLE QVariantMap rankedRow(const QVariantMap &row) const;
    // Keys: title, suffix, nameEn, image, progress ("" when omitted), status,
    // statusComplete, year, code (the description: PreviewDescription).
    Q_INVOKABLE QVariantMap preview(const QVariantMap &row) const;
    // Keys: title, suffix, progress, poster, imageKey.
    // The code a history row opens the title screen by: `code`, else `movie_code`; empty
    // when neither is set (the row itself is opened then).
    Q_INVOKABLE QString historyCode(const QVariantMap &row) const;
    Q_INVOKABLE QVariantMap linkedCard(const QVariantMap &row) const;
    // The ranking card's tilt about its vertical axis, in radians.
    Q_INVOKABLE double rankingTilt(int rank) const;
    Q_INVOKABLE QPointF previewPosition(double cardX, double cardY, double cardWidth, double cardHeight,
                                        double windowWidth) const;
    Q_INVOKABLE QVariantList groupByLinkedKey(const QVariantList &rows) const;

    // Carousel pages: a list of pages, each a list of {rank, row}.
    Q_INVOKABLE QVariantList carouselPages(const QVariantList &rows, double windowWidth) const;
    Q_INVOKABLE int gridColumns(double availableWidth) const;
    Q_INVOKABLE bool showsSideColumn(double pageWidth) const;
    Q_INVOKABLE bool showsBackToTop(double scrollY) const;
    Q_INVOKABLE double contentWidth(double pageWidth, double pageHeight) const;
    // The address CoverArtWidget loads: the image URL marked so the image loader sends the
    // cover-art request headers.
    Q_INVOKABLE QString coverArtSource(const QString &url, const QString &identity) const;

private:
    const SecurityBridge &m_bridge;
};
