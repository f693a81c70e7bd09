#include "imaging/core/imagelayout.h"

#include <cstring>

namespace orv::image {

bool isSameImageLayout(const OvAbstractImage& a, const OvAbstractImage& b) {
  return a.width() == b.width() && a.height() == b.height() && a.format() == b.format() &&
         a.pixelType() == b.pixelType();
}

int copyImagePixels(const OvAbstractImage& source, OvAbstractImage& destination) {
  if (!isSameImageLayout(source, destination)) {
    return kOvLayoutMismatch;
  }
  if (source.pixelType() != kPixelType8) {
    return kOvUnsupported;
  }
  if (source.byteSize() > 0) {
    std::memmove(pixelData(destination), pixelData(source), source.byteSize());
  }
  return kOvSuccess;
}

QPointF rectCenterF(const QRect& r) {
  return QPointF((double(r.left()) + r.right()) * 0.5, (double(r.top()) + r.bottom()) * 0.5);
}

}  // namespace orv::image
