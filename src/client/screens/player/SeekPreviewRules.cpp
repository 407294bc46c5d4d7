/*
 * Pure geometry for the preview card: bar positions become fractions, and results are clamped so
 * that callers can pass raw pointer positions.
 */
#include "screens/player/SeekPreviewRules.h"

#include "playback/SeekPreview.h"

#include <algorithm>
#include <cmath>

namespace SeekPreviewRules {

double cardX(double pointerX, double cardWidth, double areaWidth)
{
    const double last = areaWidth - CardMargin - cardWidth;
    // With a 160 wide card in a 640 wide area, pointer 20 gives 8 and pointer 630 gives 472.
    return std::max(CardMargin, std::min(pointerX - cardWidth / 2, last));
}

double pointerFraction(double x, double trackX, double trackWidth)
{
    if (trackWidth <= 0)
        return 0;
    return std::clamp((x - trackX) / trackWidth, 0.0, 1.0);
}

Segment introSegment(qint64 introStart, qint64 introEnd, qint64 duration)
{
    if (duration <= 0 || introEnd <= introStart)
        return {};
    // An intro wholly past the end clamps to 1 at both ends, which counts as empty.
    const double start = std::clamp(double(introStart) / double(duration), 0.0, 1.0);
    const double end = std::clamp(double(introEnd) / double(duration), 0.0, 1.0);
    return {start, end};
}

int framePixels(double devicePixelRatio)
{
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    return int(std::lround(SeekPreview::FrameWidth * ratio));
}

}
