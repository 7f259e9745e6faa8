/*
 * Lays out the molecule twice at construction, once for its own picture and once for fragments,
 * then paints either layout onto a new image per call. The drawing methods are const and share no
 * image or painter between calls.
 */
#include "app/reportPicture.h"

#include <QPainter>
#include <QPen>

namespace {

// A picture on white; `draw(painter, pen)` draws the molecule when it has
// atoms.
template <typename Draw>
QImage picture(bool hasAtoms, Draw draw)
{
    QImage image(reportPicture::kSize, reportPicture::kSize, QImage::Format_ARGB32);
    QPainter painter(&image);
    QPen pen;
    moleculeScene::startDrawing(painter, pen, reportPicture::kSize, reportPicture::kSize);
    // Without atoms the image stays as startDrawing left it.
    if (hasAtoms)
        draw(painter, pen);
    return image;
}

} // namespace

reportPicture::reportPicture(const boost::shared_ptr<moleculeStructure>& molecule)
    : moleculeLayout(30), fragmentLayout(20)
{
    for (moleculeScene* scene : {&moleculeLayout, &fragmentLayout}) {
        // The molecule must be set before the layout, which places its atoms.
        scene->setMolecule(molecule);
        scene->layout(kSize, kSize);
    }
}

QImage reportPicture::moleculeImage() const
{
    return picture(hasAtoms(), [this](QPainter& painter, QPen& pen) {
        moleculeLayout.drawPlainAtoms(painter, pen, false);
        moleculeLayout.drawBondsByOrder(painter, pen, false);
    });
}

QImage reportPicture::fragmentImage(const resultFragment& fragment) const
{
    // Capturing the fragment by reference works because the lambda runs before picture returns.
    return picture(hasAtoms(), [this, &fragment](QPainter& painter, QPen& pen) {
        fragmentLayout.drawFragment(painter, pen, false, fragment);
    });
}
