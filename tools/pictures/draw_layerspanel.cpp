// The Layers panel's pictures that no icon theme has.

#include "pictures.h"

namespace {

using namespace pictures;

// draw:blankicon: a transparent square. The foreground and background rows
// have no arrows and no offline marker, yet their cells keep the same size as
// those of the plain layers, so the columns line up.
QImage drawBlankIcon(const PictureRequest& request) { return blankPicture(request); }
PICTURE_DRAW(blankicon, drawBlankIcon);

}  // namespace
