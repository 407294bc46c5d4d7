/*
 * Pure layout arithmetic without state: sizes in, card counts, columns and visibility out, with
 * the width steps tested from widest to narrowest.
 */
#include "screens/catalogue/HomeLayout.h"

#include <algorithm>
#include <cmath>

namespace HomeLayout {

int cardsPerPage(double windowWidth)
{
    if (windowWidth >= 1200)
        return 5;
    if (windowWidth >= 900)
        return 4;
    if (windowWidth >= 600)
        return 3;
    return 2;
}

QList<int> carouselPageSizes(int rowCount, int perPage)
{
    QList<int> sizes;
    if (rowCount <= 0 || perPage <= 0)
        return sizes;
    for (int left = rowCount; left > 0; left -= perPage)
        sizes << std::min(left, perPage);
    // A lone last card is spread over two pages: 9 rows at 4 per page give 4, 4, 1, so the 5
    // shared cards become 3 and 2, and the result is 4, 3, 2. The larger half comes first.
    if (rowCount > perPage && sizes.last() == 1) {
        sizes.removeLast();
        const int shared = perPage + 1;
        const int first = (shared + 1) / 2;
        sizes.last() = first;
        sizes << shared - first;
    }
    return sizes;
}

int gridColumns(double availableWidth)
{
    return std::clamp(int(std::floor(availableWidth / 180)), 2, 6);
}

bool showsSideColumn(double pageWidth)
{
    return pageWidth > SideColumnMinWidth;
}

bool showsBackToTop(double scrollY)
{
    return scrollY >= BackToTopScroll;
}

double contentWidth(double pageWidth, double pageHeight)
{
    return pageWidth > 2 * pageHeight ? std::min(pageWidth, 1920.0) : pageWidth;
}

}
