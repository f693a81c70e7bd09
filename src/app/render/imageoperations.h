#pragma once

#include <QImage>
#include <QTransform>

#include <memory>

#include "imaging/core/imagelayout.h"
#include "imaging/core/ovimage8.h"

namespace mtr::app {

// The small image operations the render pipeline runs between its stages.

// Same width, height, format and pixel type; the compositor refuses a layer
// that differs.
using orv::image::isSameImageLayout;
// 1000 for different layouts, 10 for a pixel type other than 0, else copies
// the pixels and returns 0.
using orv::image::copyImagePixels;

// copyImagePixels on two images; 1000 when either is missing.
int copyImage(std::shared_ptr<orv::image::OvImage8> source, std::shared_ptr<orv::image::OvImage8> destination);

// The transform stage of a layer: for the identity, the destination is
// cleared and the common top-left block copied; otherwise the source is drawn
// into the destination through t. False when either image is missing or the
// drawing could not be finished.
bool applyTransformStage(std::shared_ptr<orv::image::OvImage8> source,
                         std::shared_ptr<orv::image::OvImage8> destination, const QTransform& t, bool highQuality);

// Draws one 32-bit ARGB picture into another through t, working on their
// pixel memory in place. False, with the destination untouched, when either
// is not a packed 32-bit image, or when the drawing could not be finished.
bool transformQImageInto(const QImage& source, QImage& destination, const QTransform& t, bool highQuality);

// Four equal values set every byte of the buffer; otherwise a BGRA image of
// 8-bit pixels gets the bytes blue, green, red, alpha in every pixel, and an
// image of any other kind is left alone. Values keep their low 8 bits.
void fillImage(orv::image::OvImage8& image, int red, int green, int blue, int alpha);

// Transparent black; nothing for a missing image.
void clearImage(std::shared_ptr<orv::image::OvImage8> image);

}  // namespace mtr::app
