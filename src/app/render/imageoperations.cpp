#include "app/render/imageoperations.h"

#include <cstdint>
#include <cstring>

#include "app/render/transformimage.h"

namespace mtr::app {

using orv::image::OvImage8;
using orv::image::uchar;

int copyImage(std::shared_ptr<OvImage8> source, std::shared_ptr<OvImage8> destination) {
  if (!source || !destination) return orv::image::kOvLayoutMismatch;
  return copyImagePixels(*source, *destination);
}

bool applyTransformStage(std::shared_ptr<OvImage8> source, std::shared_ptr<OvImage8> destination,
                         const QTransform& t, bool highQuality) {
  if (!source || !destination) return false;
  if (t.isIdentity()) {
    helper::transform::copyImageRegion(*source, *destination);
    return true;
  }
  return helper::transform::transformImage(std::move(source), std::move(destination), t, highQuality);
}

namespace {

// The image library reads four bytes a pixel from packed rows; a QImage of
// another depth, or with padded rows, would be read out of bounds.
bool isPacked32(const QImage& image) {
  return !image.isNull() && image.depth() == 32 && image.bytesPerLine() == qsizetype(image.width()) * 4;
}

}  // namespace

bool transformQImageInto(const QImage& source, QImage& destination, const QTransform& t, bool highQuality) {
  if (!isPacked32(source) || !isPacked32(destination)) return false;
  // constBits does not detach the source; the transform only reads it.
  auto sourceView = orv::image::makeSharedImage(const_cast<uchar*>(source.constBits()), source.width(),
                                                source.height());
  auto destinationView = orv::image::makeSharedImage(destination.bits(), destination.width(), destination.height());
  return helper::transform::transformImage(sourceView, destinationView, t, highQuality);
}

void fillImage(OvImage8& image, int red, int green, int blue, int alpha) {
  uchar* data = image.data();
  if (data == nullptr) return;
  if (red == green && green == blue && blue == alpha) {
    orv::image::forEachByteChunk(image.byteSize(), [&](std::int64_t first, std::int64_t count) {
      std::memset(data + first, red & 0xff, std::size_t(count));
    });
    return;
  }
  if (image.pixelType() != orv::image::kPixelType8 || image.format() != orv::image::kFormatBGRA) return;
  const uchar pixel[4] = {uchar(blue), uchar(green), uchar(red), uchar(alpha)};
  // Chunks are whole multiples of a pixel, so each starts on one.
  orv::image::forEachByteChunk(image.byteSize(), [&](std::int64_t first, std::int64_t count) {
    uchar* p = data + first;
    for (std::int64_t i = 0; i < count; i += 4, p += 4) std::memcpy(p, pixel, 4);
  });
}

void clearImage(std::shared_ptr<OvImage8> image) {
  if (image) fillImage(*image, 0, 0, 0, 0);
}

}  // namespace mtr::app
