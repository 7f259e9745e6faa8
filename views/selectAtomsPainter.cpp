/*
 * Paints the selectable atoms first and the bonds after them, with a pending click applied in the
 * atom pass.
 */
#include "views/selectAtomsPainter.h"

#include <QPaintEvent>
#include <QPainter>

selectAtomsPainter::selectAtomsPainter(const QString& caption_, QWidget* parent) : moleculeWidget(caption_, parent) {}

void selectAtomsPainter::paintEvent(QPaintEvent*)
{
    // Hydrogens are always part of the picture here.
    drawHydrogens = true;
    QPainter painter(this);
    QPen pen;
    if (!beginDrawing(painter, pen))
        return;
    // Leaves the pen in an atom's colour; drawBondsByOrder sets its own grey.
    drawSelection(painter, pen, true);
    scene.drawBondsByOrder(painter, pen, drawHydrogens);
}
