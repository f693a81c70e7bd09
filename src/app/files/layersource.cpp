#include "app/files/layersource.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "app/color/iccprofile.h"
#include "app/files/imagefiles.h"
#include "app/project/imagelayer.h"
#include "imaging/core/chaindata.h"
#include "imaging/core/thread.h"
#include "imaging/keyers/autochromakeycolorselector.h"

namespace mtr::app {
namespace {

using orv::image::OvImage8;
using orv::image::OvImage8Ptr;

// The image's pixels as 8-bit B, G, R, A (GraphicsMagick's opacity turned
// into alpha by the export), whatever its internal depth.
OvImage8Ptr exportPixels(const Magick::Image& source, int pixelFormat) {
  const int width = orv::image::clampToInt(source.columns(), 0, INT_MAX);
  const int height = orv::image::clampToInt(source.rows(), 0, INT_MAX);
  auto image = std::make_shared<OvImage8>(width, height, pixelFormat, false);
  Magick::Image pixels(source);
  pixels.write(0, 0, source.columns(), source.rows(), "BGRA", Magick::CharPixel, image->data());
  return image;
}

}  // namespace

LayerSource buildLayerSource(const std::shared_ptr<ImageLayer>& layer, const Magick::Image& photo, int pixelFormat,
                             int level, bool withLevelCopy) {
  initializeMagick();
  if (!photo.isValid()) {
    throw std::runtime_error("Cannot load image");
  }
  LayerSource source;
  const Magick::Blob embedded = photo.iccColorProfile();
  source.iccProfile = embedded.length() != 0 ? embedded : sRgbProfileBlob();

  if (withLevelCopy) {
    const double scale = orv::image::downsampleScale(static_cast<orv::image::OvDownsampleFactor>(level));
    // A side of 0 would ask GraphicsMagick for the other side's aspect
    // instead; a photo a few pixels wide keeps at least one.
    const int width = std::max(1, orv::image::clampToInt(std::trunc(photo.columns() * scale), 0, INT_MAX));
    const int height = std::max(1, orv::image::clampToInt(std::trunc(photo.rows() * scale), 0, INT_MAX));
    Magick::Image copy(photo);
    copy.scale(Magick::Geometry(static_cast<unsigned>(width), static_cast<unsigned>(height)));
    source.imagesByLevel.insert(level, exportPixels(copy, pixelFormat));
  }
  const OvImage8Ptr full = exportPixels(photo, pixelFormat);
  source.imagesByLevel.insert(0, full);

  if (layer && layer->type() == kForegroundLayer) {
    const int threads = orv::image::workerCount();
    int backdrop = orv::image::AutoChromaKeyColorSelector::kGreenBackdrop;
    orv::image::AutoChromaKeyColorSelector::detectBackdrop(*full, threads, &backdrop);
    layer->setDetectedBackdrop(backdrop);
    orv::image::uchar rgb[3] = {0, 255, 0};
    orv::image::AutoChromaKeyColorSelector::selectKeyColor(*full, threads, rgb);
    layer->setDetectedKeyColor(rgb[0], rgb[1], rgb[2]);
  }
  return source;
}

}  // namespace mtr::app
