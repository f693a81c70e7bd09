/*
 * Turns vector masks into changes of an image's alpha bytes. For each drawable mask, rasteriseMask
 * paints the outline into a temporary ARGB image, featherMask blurs and prepares it, and
 * copyAlphaToMask moves its alpha into a one-byte raster, which applyMaskToAlpha then combines
 * with the image on several threads. Preparation and combination share one convention for what a
 * raster byte means, so featherMask and MaskCompositeThread must change together. The two
 * applyMasks entry points differ in the feather scale only.
 */
#include "app/render/alphamask.h"

#include <QBrush>
#include <QColor>
#include <QDebug>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>

#include "app/items/mask.h"
#include "app/render/layereffectchains.h"
#include "app/render/maskoutline.h"
#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/core/thread.h"

namespace mtr::app {

using orv::image::OvImage8;
using orv::image::uchar;

namespace {

// Stack blur channel selection that blurs alpha and keeps the colour: the
// shape is drawn in black, so only its coverage matters.
constexpr int kBlurAlphaOnly = 3;
// Largest feather handed on; the stack blur limits its radius far below this,
// and the bound keeps |radius| defined for any value a file may hold.
constexpr int kMaxFeather = orv::image::ChainData::kMaxLength;

// makeSharedImage is given a pointer, a width and a height but no line length, so rows must follow
// each other without a gap: a width of 5 needs exactly 20 bytes a line.
bool isPackedArgb32(const QImage& image) {
  return !image.isNull() && image.format() == QImage::Format_ARGB32 &&
         image.bytesPerLine() == qsizetype(image.width()) * 4;
}

// One worker of applyMaskToAlpha: rows k x c up to (k + 1) x c - 1 with
// c = ceil(rows / n); workers past the last row have nothing to do.
class MaskCompositeThread : public orv::image::Thread {
public:
  CompositeData data;

  // The workers share the mask and the image without a lock: their row bands do not overlap, and
  // the mask is only read.
  void run() override {
    const AlphaMask& mask = *data.mask;
    OvImage8& image = *data.image;
    const int rows = std::min(mask.height, image.height());
    const int columns = std::min(mask.width, image.width());
    const int n = std::max(1, int(data.threadCount));
    // Rounded up so that no row is left over: 10 rows on 4 workers make bands of 3, 3, 3 and 1.
    // With 5 rows the bands are 2, 2 and 1, and worker 3 gets first = 6 and last = 5, so its loop
    // does not run.
    const int chunk = (rows + n - 1) / n;
    const int first = int(data.threadIndex) * chunk;
    const int last = std::min(rows, first + chunk);
    for (int y = first; y < last; ++y) {
      const uchar* m = mask.data + std::int64_t(y) * mask.width;
      // Alpha is the fourth byte of a BGRA pixel. Mask rows lie `width` bytes apart, image rows
      // `stride()` bytes apart.
      uchar* alpha = image.data() + std::int64_t(y) * image.stride() + 3;
      // A keep mask can only raise alpha: with alpha 100, m = 55 gives max(100, 200) = 200 and m =
      // 255 leaves 100. A remove mask can only lower it: m = 255 gives 0. `inverted` is tested for
      // remove masks alone, because featherMask has already worked it into the raster of a keep
      // mask.
      if (!data.remove) {
        for (int x = 0; x < columns; ++x, alpha += 4) *alpha = std::max<uchar>(*alpha, uchar(255 - m[x]));
      } else if (!data.inverted) {
        for (int x = 0; x < columns; ++x, alpha += 4) *alpha = std::min<uchar>(*alpha, uchar(255 - m[x]));
      } else {
        for (int x = 0; x < columns; ++x, alpha += 4) *alpha = std::min<uchar>(*alpha, m[x]);
      }
    }
  }
};

int applyMasksUncached(const std::vector<std::shared_ptr<Mask>>& masks, const std::shared_ptr<OvImage8>& image,
                       const orv::image::BlendTable* tables, const QTransform& t, const QPainterPath& clipPath,
                       double featherScale) {
  if (!image || image->width() <= 0 || image->height() <= 0) return kMtSuccess;
  int first = kMtSuccess;
  try {
    for (const std::shared_ptr<Mask>& mask : masks) {
      if (!mask || !isDrawableMask(*mask)) continue;
      // The fraction is cut toward zero, so a feather of 10 at a scale of 0.25 gives 2 and a small
      // feather can become 0.
      const int radius =
          orv::image::clampToInt(std::trunc(featherScale * double(mask->feather())), -kMaxFeather, kMaxFeather);
      // A new raster for each mask, sized from the image so that the two match pixel for pixel in
      // applyMaskToAlpha.
      auto raster = std::make_shared<AlphaMask>(unsigned(image->width()), unsigned(image->height()));
      int result = rasteriseMask(*mask, radius, raster, tables, t, clipPath);
      if (result == kMtSuccess && !applyMaskToAlpha(raster, image, mask->isRemove(), mask->isInverted())) {
        result = kMtRenderChainFailed;
      }
      if (first == kMtSuccess) first = result;
    }
  } catch (const std::exception& e) {
    // An exception, unlike a returned code, ends the loop: masks applied before it stay in the
    // alpha, and a failure noted in `first` gives way to the code chosen here.
    return orv::image::errorCodeFromException(e, orv::image::kOvRuntimeError) == orv::image::kOvOutOfMemory
               ? kMtRenderOutOfMemory
               : kMtRenderChainFailed;
  }
  return first;
}

}  // namespace

AlphaMask::AlphaMask(unsigned w, unsigned h) {
  // Multiplied in 64 bits, since 65536 x 65536 would wrap to 0 in 32 bits and pass the size test.
  // The test also keeps the int casts below in range.
  const std::uint64_t bytes = std::uint64_t(w) * std::uint64_t(h);
  if (w > unsigned(INT_MAX) || h > unsigned(INT_MAX) || bytes > std::uint64_t(OvImage8::kMaxByteSize)) {
    throw std::bad_alloc();
  }
  data = new unsigned char[bytes]();
  width = int(w);
  height = int(h);
}

AlphaMask::~AlphaMask() { delete[] data; }

bool isDrawableMask(const Mask& mask) { return mask.isEnabled() && mask.isClosed() && mask.handleCount() > 0; }

// Draws over whatever the shape holds, so the caller hands in a transparent one. The painter is
// gone on return, before featherMask takes the pixel pointer.
void paintMaskShape(const Mask& mask, const std::shared_ptr<QImage>& shape, const QTransform& t) {
  if (!shape || shape->isNull() || mask.handleCount() == 0) return;
  const QPainterPath path = maskOutlinePath(maskOutlinePoints(mask), true);

  QPainter painter(shape.get());
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setTransform(t);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QBrush(QColor(0, 0, 0, 255), Qt::SolidPattern));
  painter.drawPath(path);
}

bool featherMask(int radius, const std::shared_ptr<QImage>& shape, const orv::image::BlendTable* tables, bool remove,
                 bool inverted, const QPainterPath& clipPath) {
  // The image library reads the pixels as packed BGRA rows.
  if (!shape || !isPackedArgb32(*shape)) return false;
  const int width = shape->width();
  const int height = shape->height();
  // The blur reads this copy and writes into the shape, so it does not read pixels it has already
  // changed.
  QImage copy = shape->copy();
  if (copy.isNull()) throw std::bad_alloc();
  const auto source = orv::image::makeSharedImage(copy.bits(), width, height);
  const auto destination = orv::image::makeSharedImage(shape->bits(), width, height);
  orv::image::OvImageProcessor processor(source, destination, tables, orv::image::OvDownsampleFull);
  const int clamped = std::clamp(radius, -kMaxFeather, kMaxFeather);
  if (processor.addStackBlur(unsigned(std::abs(clamped)), kBlurAlphaOnly) != orv::image::kOvSuccess) return false;
  if (processor.process() != orv::image::kOvSuccess) return false;

  // Only keep masks are prepared. The drawn outline has alpha 255 inside; inverted, it holds 0
  // inside, which the combination turns into full opacity, and 255 outside, which changes nothing.
  // Remove masks stay as drawn, and clipPath plays no part for them.
  if (!remove) {
    if (!inverted) shape->invertPixels(QImage::InvertRgba);
    QPainterPath outside;
    // Under the odd-even rule an area inside both the rectangle and clipPath counts twice and
    // stays unpainted. With an empty clipPath the whole raster becomes opaque, so a keep mask then
    // changes nothing.
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(0, 0, width, height);
    outside.addPath(clipPath);
    QPainter painter(shape.get());
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(QColor(0, 0, 0, 255), Qt::SolidPattern));
    painter.drawPath(outside);
  }
  return true;
}

void copyAlphaToMask(const AlphaMaskPtr& mask, const std::shared_ptr<QImage>& shape) {
  if (!mask || !shape || shape->isNull() || mask->data == nullptr) return;
  const QImage argb = shape->format() == QImage::Format_ARGB32 ? *shape : shape->convertToFormat(QImage::Format_ARGB32);
  if (argb.isNull()) throw std::bad_alloc();
  // A shape larger than the mask would write past its bytes.
  const int rows = std::min(argb.height(), mask->height);
  const int columns = std::min(argb.width(), mask->width);
  for (int y = 0; y < rows; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    uchar* out = mask->data + std::int64_t(y) * mask->width;
    for (int x = 0; x < columns; ++x) out[x] = uchar(qAlpha(line[x]));
  }
}

bool applyMaskToAlpha(const AlphaMaskPtr& mask, const std::shared_ptr<OvImage8>& image, bool remove, bool inverted) {
  if (!mask || !image || mask->data == nullptr || image->data() == nullptr) return true;
  // Having no common area counts as success, not as a failed render.
  if (std::min(mask->height, image->height()) <= 0 || std::min(mask->width, image->width()) <= 0) return true;
  const int n = orv::image::workerCount();
  std::vector<MaskCompositeThread> workers(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    workers[k].data = CompositeData{uchar(k), uchar(n), mask, image, remove, inverted};
  }
  try {
    orv::image::runThreads(workers, false);
  } catch (const std::runtime_error& e) {
    qDebug() << "Mask workers failed:" << e.what();
    return false;
  }
  return true;
}

int rasteriseMask(const Mask& mask, int radius, const AlphaMaskPtr& raster, const orv::image::BlendTable* tables,
                  const QTransform& t, const QPainterPath& clipPath) {
  if (!raster || raster->width <= 0 || raster->height <= 0) return kMtSuccess;
  auto shape = std::make_shared<QImage>(raster->width, raster->height, QImage::Format_ARGB32);
  // QImage reports a failed allocation as a null image; throwing lets the callers return their
  // out-of-memory code.
  if (shape->isNull()) throw std::bad_alloc();
  // QImage leaves new pixels uninitialised, and leftover alpha would become part of the mask.
  shape->fill(Qt::transparent);
  paintMaskShape(mask, shape, t);
  if (!featherMask(radius, shape, tables, mask.isRemove(), mask.isInverted(), clipPath)) {
    qDebug() << "Feathering mask" << mask.maskName() << "failed; the mask is left out of the render";
    return kMtRenderChainFailed;
  }
  copyAlphaToMask(raster, shape);
  return kMtSuccess;
}

int applyMasksAtLevel(const std::vector<std::shared_ptr<Mask>>& masks, std::shared_ptr<OvImage8> image,
                      const orv::image::BlendTable* tables, const QTransform& t, const QPainterPath& clipPath,
                      orv::image::OvDownsampleFactor level) {
  return applyMasksUncached(masks, image, tables, t, clipPath, orv::image::downsampleScale(level));
}

int applyMasksFullResolution(const std::vector<std::shared_ptr<Mask>>& masks, std::shared_ptr<OvImage8> image,
                             const orv::image::BlendTable* tables, const QTransform& t, const QPainterPath& clipPath) {
  return applyMasksUncached(masks, image, tables, t, clipPath, 1.0);
}

}  // namespace mtr::app
