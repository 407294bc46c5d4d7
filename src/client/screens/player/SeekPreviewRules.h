#pragma once

#include <QtGlobal>

// The numbers of the progress bar's preview card and of the intro marked on the bar.
// Times are in microseconds, places in logical pixels.
namespace SeekPreviewRules {

// Space kept between the card and the sides of the video.
inline constexpr double CardMargin = 8;

// The left edge of a card `cardWidth` wide centred on `pointerX` and kept inside an area
// `areaWidth` wide (the video), `CardMargin` from its sides; a card that cannot fit keeps
// the margin on the left.
double cardX(double pointerX, double cardWidth, double areaWidth);

// The fraction of the bar under `x`, for a track starting at `trackX` and `trackWidth` long.
double pointerFraction(double x, double trackX, double trackWidth);

// A stretch of the bar, as fractions of the duration.
struct Segment
{
    double start = 0;
    double end = 0;
    bool isEmpty() const { return end <= start; }
    bool contains(double fraction) const { return start <= fraction && fraction < end; }
};
// The intro window on the bar, clamped to it; empty without an intro or a known duration.
Segment introSegment(qint64 introStart, qint64 introEnd, qint64 duration);

// The pixel width of preview frames: 160 logical pixels at the screen's device pixel ratio.
int framePixels(double devicePixelRatio);

}
