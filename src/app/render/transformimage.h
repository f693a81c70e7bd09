#pragma once

#include <QPoint>
#include <QTransform>

#include <memory>

#include "imaging/core/ovimage8.h"

namespace mtr::app::helper::transform {

// Draws source into destination through the affine part of t (source pixels
// to destination pixels), on one worker per processor. Every destination
// pixel of the covered region whose position maps back onto the source is
// overwritten; every other pixel keeps its value, so a layer can be drawn
// over existing content. High quality samples bicubically with edge fading
// (through a 2 x 2 box pyramid for strong reductions); otherwise the nearest
// pixel is taken.
//
// Nothing is drawn for a matrix that cannot be inverted or that holds values
// which are not finite. Returns false only when the drawing could not be
// finished (memory or a worker failure, logged); the destination may then be
// partly drawn. The source may be the destination: it is then copied first.
bool transformImage(std::shared_ptr<orv::image::OvImage8> source, std::shared_ptr<orv::image::OvImage8> destination,
                    const QTransform& t, bool highQuality);

// Whether transformImage draws the source through t into a cleared
// destination as its pixels moved by whole pixels, each at its place plus
// `at` where that lies in the destination: so a layer drawn that way can be
// laid at `at` as it is (see OvImageCompositor::addPlacedLayerImage).
bool copiesAsPlaced(const QTransform& t, QPoint& at);

// For tests: whether a whole-pixel move copies rows (the default) or goes
// through the sampling modes like any other matrix.
void setRowCopyForWholePixelMoves(bool enabled);

// For tests: whether a reduction whose taps all land on pixels works out the
// blended pyramid level only where it is read (the default) or stores the
// whole pyramid and samples it like any other reduction.
void setFusedPointPyramid(bool enabled);

// Clears the destination's whole buffer to 0 and copies the top-left
// min(widths) x min(heights) block of a BGRA source into it; a source of any
// other pixel layout leaves the destination as it is.
void copyImageRegion(const orv::image::OvImage8& source, orv::image::OvImage8& destination);
void copyImageRegion(const std::shared_ptr<orv::image::OvImage8>& source,
                     const std::shared_ptr<orv::image::OvImage8>& destination);

}  // namespace mtr::app::helper::transform
