#ifndef APP_REPORTPICTURE_H
#define APP_REPORTPICTURE_H

// The pictures of the fragment report: 300 x 300 pixel ARGB images on white,
// drawn by the rules of the molecule drawing widget with a fixed size and
// without hydrogen atoms or any bond to one. With K the largest absolute atom
// coordinate (1 when every coordinate is 0), an atom at (x, y) sits at
// (x / K * 150 + 150, -y / K * 150 + 150).
// - molecule picture: the widget's plain drawing, 30 x 30 boxes, each atom's
//   label (its symbol when it has none) in its element colour, bonds of
//   order 1 and 2 by order;
// - fragment picture: the widget's fragment highlight with 20 x 20 boxes,
//   every atom's symbol, the atoms outside the fragment boxed, bonds one
//   line each, dotted where the fragment was cut off.
//
// The renderer only reads the molecule; both pictures are const and may be
// drawn on several threads at once.

#include "fragments/moleculeStructure.h"
#include "fragments/resultFragment.h"
#include "views/moleculeScene.h"

#include <QImage>

#include <boost/shared_ptr.hpp>

class reportPicture {
public:
    static const int kSize = 300;

    explicit reportPicture(const boost::shared_ptr<moleculeStructure>& molecule);

    // False for a null molecule or one without atoms: nothing to draw.
    bool hasAtoms() const { return moleculeLayout.atomCount() > 0; }
    double scale() const { return moleculeLayout.scale(); }

    QImage moleculeImage() const;
    // A fragment whose component map cannot belong to this molecule (none,
    // or another atom count) has no atom inside: every atom boxed.
    QImage fragmentImage(const resultFragment& fragment) const;

private:
    // One geometry, laid out once, with the two box sizes.
    moleculeScene moleculeLayout;
    moleculeScene fragmentLayout;
};

#endif
