/*
 * Gives QML one object to call for card contents and page layout. Card methods read a row, let
 * CardRules and TitleModel compute the titles and progress, and return a map of ready values with
 * fallbacks filled in. Layout methods pass their numbers straight to HomeLayout or CardRules. The
 * object holds only the bridge reference, so results depend on the arguments alone as far as its
 * own state goes, and QML has to call again when a row changes.
 */
#include "screens/catalogue/CatalogueRules.h"

#include "data/TitleModel.h"
#include "screens/catalogue/CardRules.h"
#include "screens/catalogue/CoverArtRequest.h"
#include "screens/catalogue/HomeLayout.h"
#include "services/SecurityBridge.h"

#include <QRectF>

namespace {

// The fallback replaces a missing or null column only. An empty stored text is returned empty,
// which is why posters are tested with isEmpty below.
QString textOr(const QVariantMap &row, const char *column, const QString &fallback)
{
    const QVariant value = row.value(QLatin1String(column));
    return value.isValid() && !value.isNull() ? value.toString() : fallback;
}

QString text(const QVariantMap &row, const char *column)
{
    return textOr(row, column, QString());
}

// A missing suffix becomes an empty string, so QML bindings to a text property always get a
// string.
QVariant suffixValue(const std::optional<QString> &suffix)
{
    return suffix ? QVariant(*suffix) : QVariant(QString());
}

}

// The bridge is kept by reference and must outlive this object.
CatalogueRules::CatalogueRules(const SecurityBridge &bridge, QObject *parent)
    : QObject(parent)
    , m_bridge(bridge)
{
}

// The QML engine obtains the singleton through this function, as the public constructor needs a
// bridge that the engine can't supply.
CatalogueRules *CatalogueRules::create(QQmlEngine *, QJSEngine *)
{
    return new CatalogueRules(SecurityBridge::instance());
}

QVariantMap CatalogueRules::titleCard(const QVariantMap &row, bool newEpisode) const
{
    return CardRules::titleCard(row, newEpisode, m_bridge);
}

QVariantMap CatalogueRules::rankingCard(const QVariantMap &row) const
{
    // The suffix is used unfiltered here, so a ranking card shows "Movie" where titleCard drops
    // it.
    const CardRules::TitleSplit split = CardRules::splitTitle(textOr(row, "name_vi", QStringLiteral("Unknown Title")));
    const QString progress = TitleModel::episodeProgressText(row, m_bridge);
    const QString poster = text(row, "thumbnail_1");
    return {
        {QStringLiteral("title"), split.base},
        {QStringLiteral("suffix"), suffixValue(split.suffix)},
        {QStringLiteral("nameEn"), text(row, "name_en")},
        {QStringLiteral("year"), textOr(row, "year", QStringLiteral("N/A"))},
        {QStringLiteral("progress"), progress.isEmpty() ? QStringLiteral("Sắp chiếu") : progress},
        {QStringLiteral("poster"), poster.isEmpty() ? text(row, "cover_art") : poster},
    };
}

QVariantMap CatalogueRules::rankedRow(const QVariantMap &row) const
{
    // Accepts rows with either set of column names: name_vi and thumbnail_1 come first, then
    // movie_title and movie_thumbnail.
    const QString name = textOr(row, "name_vi", textOr(row, "movie_title", QStringLiteral("N/A")));
    const CardRules::TitleSplit split = CardRules::splitTitle(name);
    const QString poster = text(row, "thumbnail_1");
    return {
        {QStringLiteral("title"), split.base},
        {QStringLiteral("suffix"), suffixValue(split.suffix)},
        {QStringLiteral("progress"), CardRules::sideProgressText(row, m_bridge)},
        {QStringLiteral("poster"), poster.isEmpty() ? text(row, "movie_thumbnail") : poster},
    };
}

QVariantMap CatalogueRules::preview(const QVariantMap &row) const
{
    const CardRules::TitleSplit split = CardRules::splitTitle(textOr(row, "name_vi", QStringLiteral("Unknown Title")));
    // The status chip is worked out apart from the progress text. Progress that only says upcoming
    // or "Movie" is blanked in the map, while the chip is still filled.
    const CardRules::PreviewStatus status = CardRules::previewStatus(row, m_bridge);
    const QString progress = TitleModel::episodeProgressText(row, m_bridge);
    // The preview prefers the cover art and falls back to the thumbnail, the reverse of
    // rankingCard.
    const QString cover = text(row, "cover_art");
    return {
        {QStringLiteral("title"), split.base},
        {QStringLiteral("suffix"), suffixValue(split.suffix)},
        {QStringLiteral("nameEn"), text(row, "name_en")},
        {QStringLiteral("image"), cover.isEmpty() ? text(row, "thumbnail_1") : cover},
        {QStringLiteral("progress"), progress == u"Sắp chiếu" || progress == u"Movie" ? QString() : progress},
        {QStringLiteral("status"), status.text},
        {QStringLiteral("statusComplete"), status.complete},
        {QStringLiteral("year"), textOr(row, "year", QStringLiteral("N/A"))},
        {QStringLiteral("code"), text(row, "code")},
    };
}

QString CatalogueRules::historyCode(const QVariantMap &row) const
{
    const QString code = text(row, "code");
    return code.isEmpty() ? text(row, "movie_code") : code;
}

QVariantMap CatalogueRules::linkedCard(const QVariantMap &row) const
{
    // The title stays the full name, and the suffix is given in addition rather than cut from it.
    // The image key falls back to the name so that a row without a code still has one.
    const QString name = textOr(row, "name_vi", QStringLiteral("Unknown"));
    const QString progress = TitleModel::episodeProgressText(row, m_bridge);
    const QString code = text(row, "code");
    return {
        {QStringLiteral("title"), name},
        {QStringLiteral("suffix"), suffixValue(CardRules::splitTitle(name).suffix)},
        {QStringLiteral("progress"), progress.isEmpty() ? QStringLiteral("Sắp chiếu") : progress},
        {QStringLiteral("poster"), text(row, "thumbnail_1")},
        {QStringLiteral("imageKey"), code.isEmpty() ? name : code},
    };
}

double CatalogueRules::previewWidth() const
{
    return CardRules::PreviewWidth;
}

double CatalogueRules::rankingTilt(int rank) const
{
    // Neighbouring cards lean opposite ways: rank 1 gives -0.15, rank 2 gives 0.15.
    return rank % 2 == 1 ? -0.15 : 0.15;
}

QPointF CatalogueRules::previewPosition(double cardX, double cardY, double cardWidth, double cardHeight,
                                        double windowWidth) const
{
    return CardRules::previewPosition(QRectF(cardX, cardY, cardWidth, cardHeight), windowWidth);
}

QVariantList CatalogueRules::groupByLinkedKey(const QVariantList &rows) const
{
    return CardRules::groupByLinkedKey(rows);
}

QVariantList CatalogueRules::carouselPages(const QVariantList &rows, double windowWidth) const
{
    QVariantList pages;
    // The rank runs on across pages and also indexes rows, so the page sizes must not add up to
    // more than rows.size(). With sizes 3 and 2, the second page holds ranks 4 and 5.
    int rank = 0;
    for (const int size : HomeLayout::carouselPageSizes(int(rows.size()), HomeLayout::cardsPerPage(windowWidth))) {
        QVariantList page;
        for (int i = 0; i < size; ++i, ++rank)
            page << QVariantMap{{QStringLiteral("rank"), rank + 1}, {QStringLiteral("row"), rows.at(rank)}};
        // The explicit QVariant adds the page as one element; appending the bare list would merge
        // its cells into pages.
        pages << QVariant(page);
    }
    return pages;
}

int CatalogueRules::gridColumns(double availableWidth) const
{
    return HomeLayout::gridColumns(availableWidth);
}

bool CatalogueRules::showsSideColumn(double pageWidth) const
{
    return HomeLayout::showsSideColumn(pageWidth);
}

bool CatalogueRules::showsBackToTop(double scrollY) const
{
    return HomeLayout::showsBackToTop(scrollY);
}

double CatalogueRules::contentWidth(double pageWidth, double pageHeight) const
{
    return HomeLayout::contentWidth(pageWidth, pageHeight);
}

QString CatalogueRules::coverArtSource(const QString &url, const QString &identity) const
{
    return CoverArtRequest::markedUrl(url, identity);
}
