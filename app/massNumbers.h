#ifndef APP_MASSNUMBERS_H
#define APP_MASSNUMBERS_H

// Whole-number m/z of the fragment list and the target. A spectrum file may
// hold any finite float; values beyond the int range saturate instead of
// overflowing the conversion.

#include <climits>
#include <cmath>

// Toward zero: 147.6 gives 147.
inline int truncatedMass(double mz)
{
    if (!(mz > INT_MIN))
        return INT_MIN;
    if (!(mz < INT_MAX))
        return INT_MAX;
    return static_cast<int>(mz);
}

// To the nearest whole number, halves upward: 73.5 gives 74, 73.4 gives 73.
inline int roundedMass(double mz)
{
    return truncatedMass(std::floor(mz + 0.5));
}

#endif
