#include "views/selectAtomsPainter.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

selectAtomsPainter::selectAtomsPainter(const QString& caption_, QWidget* parent)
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

void selectAtomsPainter::setMolecule(boost::shared_ptr<moleculeStructure> molecule)
{
    scene.setMolecule(molecule);
    fragmentMode = false;
    repaint();
}

void selectAtomsPainter::setFragment(const resultFragment& fragment_)
{
    fragment = fragment_;
    fragmentMode = true;
    repaint();
}

void selectAtomsPainter::setDrawHydrogens(bool draw)
{
    drawHydrogens = draw;
    repaint();
}

void selectAtomsPainter::setSelectMode(bool on)
{
    selectionMode = on;
    setAttribute(Qt::WA_MouseTracking, on);
}

std::map<int, std::string> selectAtomsPainter::selectedAtoms() const { return selected; }

void selectAtomsPainter::mousePressEvent(QMouseEvent* event)
{
    clickPoint = event->localPos();
    clickPending = true;
    repaint();
}

void selectAtomsPainter::mouseMoveEvent(QMouseEvent* event)
{
    hoverPoint = event->localPos();
    repaint();
}

void selectAtomsPainter::paintEvent(QPaintEvent*)
{
    // Hydrogens are always part of the picture here.
    drawHydrogens = true;
    QPainter painter(this);
    QPen pen = moleculeScene::startPen();
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(0, 0, width(), height(), QColor(255, 255, 255, 255));
    if (scene.isEmpty())
        return;
    scene.layout(width(), height());
    const QPoint click = moleculeScene::testPoint(clickPoint);
    scene.drawSelectableAtoms(painter, pen, drawHydrogens, true, clickPending ? &click : nullptr,
                              moleculeScene::testPoint(hoverPoint), selected);
    clickPending = false;
    scene.drawBondsByOrder(painter, pen, drawHydrogens);
}
