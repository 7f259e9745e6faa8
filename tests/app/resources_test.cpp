// The embedded icons load under the resource paths the windows ask for.
#include "app/appResources.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(Resources, EveryIconLoadsUnderItsPath)
{
    // Comes before the first load, because a resource path can be resolved only after its
    // resources are registered.
    initAppResources();
    const char* const paths[] = {
        ":/icons/importSpec.png", ":/icons/importMol.png", ":/icons/spline.png",   ":/icons/exportResult.png",
        ":/icons/drawHydrogens.png", ":/icons/13C.png",     ":/icons/importNIST.png", ":/icons/settings.png",
        ":/icons/run.png",          ":/icons/database.png", ":/icons/none.png",     ":/icons/bp.png",
        ":/icons/sum.png",          ":/icons/squaresum.png", ":/icons/fileexport.png", ":/icons/diff_specs.png",
        ":/icons/both_specs.png",   ":/icons/fileopen.png", ":/icons/split_specs.png"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        // QImage reports a missing path and undecodable data in the same way, by a null image and
        // without an exception, so one check covers both.
        const QImage icon(QString::fromLatin1(path));
        EXPECT_FALSE(icon.isNull());
    }
}

} // namespace
