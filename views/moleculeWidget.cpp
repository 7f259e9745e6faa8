/*
 * Holds the state a molecule is drawn from. Mouse events only record a position and repaint;
 * drawSelection turns them into selection changes during painting, and needs beginDrawing to have
 * returned true first, since that computes the positions.
 */
#include "views/moleculeWidget.h"

#include <QMouseEvent>
#include <QPainter>

moleculeWidget::moleculeWidget(const QString& caption_, QWidget* parent)
    : QWidget(parent),
      caption(caption_),
      drawHydrogens(false),
      fragmentMode(false),
      selectionMode(false),
      hoverPoint(0, 0),
      clickPoint(0, 0),
      clickPending(false)
{
}

void moleculeWidget::setMolecule(boost::shared_ptr<moleculeStructure> molecule)
{
    scene.setMolecule(molecule);
    // Only the flag is cleared; the old fragment stays stored until setFragment replaces it.
    fragmentMode = false;
    repaint();
}

void moleculeWidget::setFragment(const resultFragment& fragment_)
{
    fragment = fragment_;
    fragmentMode = true;
    repaint();
}

void moleculeWidget::setDrawHydrogens(bool draw)
{
    drawHydrogens = draw;
    repaint();
}

void moleculeWidget::setSelectMode(bool on)
{
    selectionMode = on;
    // Without tracking, Qt delivers move events only while a button is held down.
    setAttribute(Qt::WA_MouseTracking, on);
}

std::map<int, std::string> moleculeWidget::selectedAtoms() const { return selected; }

// Position and flag are set before repaint, which may paint before it returns.
void moleculeWidget::mousePressEvent(QMouseEvent* event)
{
    clickPoint = event->localPos();
    clickPending = true;
    repaint();
}

void moleculeWidget::mouseMoveEvent(QMouseEvent* event)
{
    hoverPoint = event->localPos();
    repaint();
}

bool moleculeWidget::beginDrawing(QPainter& painter, QPen& pen)
{
    moleculeScene::startDrawing(painter, pen, width(), height());
    if (scene.isEmpty())
        return false;
    // Laid out afresh for each drawing, so a resized widget needs no handling of its own.
    scene.layout(width(), height());
    return true;
}

void moleculeWidget::drawSelection(QPainter& painter, QPen& pen, bool hydrogensSelectable)
{
    const QPoint click = moleculeScene::testPoint(clickPoint);
    scene.drawSelectableAtoms(painter, pen, drawHydrogens, hydrogensSelectable, clickPending ? &click : nullptr,
                              moleculeScene::testPoint(hoverPoint), selected);
    // One press toggles once; left pending, it would toggle again with each hover repaint.
    clickPending = false;
}
