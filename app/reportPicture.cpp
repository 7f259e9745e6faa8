#include "app/reportPicture.h"

#include <QPainter>
#include <QPen>

namespace {

QImage newImage() { return QImage(reportPicture::kSize, reportPicture::kSize, QImage::Format_ARGB32); }

} // namespace

reportPicture::reportPicture(const boost::shared_ptr<moleculeStructure>& molecule)
    : moleculeLayout(30), fragmentLayout(20)
{
    for (moleculeScene* scene : {&moleculeLayout, &fragmentLayout}) {
        scene->setMolecule(molecule);
        scene->layout(kSize, kSize);
    }
}

QImage reportPicture::moleculeImage() const
{
    QImage image = newImage();
    QPainter painter(&image);
    QPen pen;
    moleculeScene::startDrawing(painter, pen, kSize, kSize);
    if (!hasAtoms())
        return image;
    moleculeLayout.drawPlainAtoms(painter, pen, false);
    moleculeLayout.drawBondsByOrder(painter, pen, false);
    return image;
}

QImage reportPicture::fragmentImage(const resultFragment& fragment) const
{
    QImage image = newImage();
    QPainter painter(&image);
    QPen pen;
    moleculeScene::startDrawing(painter, pen, kSize, kSize);
    if (!hasAtoms())
        return image;
    fragmentLayout.drawFragment(painter, pen, false, fragment);
    return image;
}
