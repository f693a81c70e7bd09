#pragma once

#include <QPointF>
#include <QRect>

#include "imaging/core/ovimage8.h"

namespace orv::image {

// Same width, height, format and pixel type.
bool isSameImageLayout(const OvAbstractImage& a, const OvAbstractImage& b);

// 1000 for different layouts, 10 for a pixel type other than 0, else copies
// the pixels and returns 0.
int copyImagePixels(const OvAbstractImage& source, OvAbstractImage& destination);

// The exact centre of the stored corners, not rounded like QRect::center.
QPointF rectCenterF(const QRect& r);

}  // namespace orv::image
