#ifndef VIEWS_PLOTPIXELS_H
#define VIEWS_PLOTPIXELS_H

// Whole canvas pixels of plot values. Qwt 6 maps values to doubles, and a
// value far off the visible range (a marker at m/z 1e9 in a zoomed view)
// maps beyond what an int holds; every whole-pixel test here compares with
// distances of a few pixels, so a position is clamped to just beyond the
// canvas first and then rounded. Not a number counts as far off.

#include <QtGlobal>

#include <algorithm>
#include <cmath>

inline int canvasPixel(double position, int extent)
{
    const double margin = 64.0;
    if (std::isnan(position))
        return static_cast<int>(-margin);
    const double clamped = std::max(-margin, std::min(static_cast<double>(extent) + margin, position));
    return qRound(clamped);
}

#endif
