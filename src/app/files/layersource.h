#pragma once

#include <QHash>

#include <Magick++.h>

#include <memory>

#include "imaging/core/ovimage8.h"

namespace mtr::app {

class ImageLayer;

// A layer's decoded photo as the render pipeline uses it: BGRA images by
// downsample level (0 = full resolution) and the ICC profile its pixels are
// in. Copies share the images.
struct LayerSource {
  QHash<int, orv::image::OvImage8Ptr> imagesByLevel;
  Magick::Blob iccProfile;
};

// Converts a decoded photo for the render pipeline: the full-resolution image
// under key 0, with `withLevelCopy` also a copy scaled to `level` under that
// key, and the photo's embedded profile (sRGB when it has none). For a
// foreground layer the backdrop and key colour found in the photo are
// written into the layer. Throws std::runtime_error("Cannot load image")
// for an invalid photo; GraphicsMagick exceptions and std::bad_alloc pass to
// the caller.
LayerSource buildLayerSource(const std::shared_ptr<ImageLayer>& layer, const Magick::Image& photo, int pixelFormat,
                             int level, bool withLevelCopy);

}  // namespace mtr::app
