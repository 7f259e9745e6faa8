#ifndef VIEWS_NUMBERSCALEDRAW_H
#define VIEWS_NUMBERSCALEDRAW_H

// Axis tick labels with '.' as decimal point and no digit grouping, whatever
// the user's locale (Qwt's own labels follow it: "1.000" for 1000 in a
// German locale).

#include <QString>

#include <qwt_scale_draw.h>
#include <qwt_text.h>

#include <cmath>

class numberScaleDraw : public QwtScaleDraw {
public:
    QwtText label(double value) const override
    {
        // Ticks at 0 come out as tiny rounding residues.
        if (std::fabs(value) < 1e-12 * std::max(1.0, std::fabs(scaleDiv().range())))
            value = 0.0;
        return QwtText(QString::number(value, 'g', 6));
    }
};

#endif
