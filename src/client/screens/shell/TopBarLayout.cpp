#include "screens/shell/TopBarLayout.h"

#include <array>

namespace {

constexpr int TabCount = 6;
constexpr double TabSpacing = 4;
// Left margin, the gap after the wordmark, the sync button and its gap, the bell, the gap
// before the account button, the account and sign-out buttons and the right margin.
constexpr double FixedWidth = 16 + 16 + 48 + 16 + 48 + 24 + 40 + 48 + 8;
constexpr double EmblemGap = 8;

}

double TopBarLayout::widthBesideSearch(const Fit &fit, double tabTextWidth, double wordmarkTextWidth)
{
    const double wordmark = wordmarkTextWidth * fit.wordmarkSize / WordmarkSize
        + (fit.emblemShown ? EmblemGap + EmblemWidth : 0);
    const double tabs = tabTextWidth + TabCount * (2 * fit.tabPadding + TabSpacing);
    return FixedWidth + wordmark + tabs;
}

TopBarLayout::Fit TopBarLayout::fitFor(double barWidth, double tabTextWidth, double wordmarkTextWidth)
{
    static constexpr std::array<Fit, 4> fits{{
        {true, 12, WordmarkSize},
        {true, 8, WordmarkSize},
        {false, 8, WordmarkSize},
        {false, 6, 22},
    }};
    for (const Fit &fit : fits) {
        if (barWidth - widthBesideSearch(fit, tabTextWidth, wordmarkTextWidth) >= MinimumSearchWidth)
            return fit;
    }
    return fits.back();
}
