#pragma once

#include <QList>

// The home page's layout rules: carousel paging, grid columns, the side column and the
// back-to-top button.
namespace HomeLayout {

constexpr double SideColumnMinWidth = 1000;  // the side column needs a page wider than this
constexpr int BackToTopScroll = 400;

// Trending cards per carousel page for a window of this width.
int cardsPerPage(double windowWidth);
// The number of cards on each carousel page; a lone card on the last page is avoided by
// sharing the last full page with it.
QList<int> carouselPageSizes(int rowCount, int perPage);
// Columns of a title grid in an area this wide.
int gridColumns(double availableWidth);
bool showsSideColumn(double pageWidth);
bool showsBackToTop(double scrollY);
// The page content's width: centred and at most 1920 when the page is more than twice as
// wide as it is high.
double contentWidth(double pageWidth, double pageHeight);

}
