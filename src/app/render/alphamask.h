#pragma once

#include <QImage>
#include <QPainterPath>
#include <QTransform>

#include <memory>
#include <vector>

#include "imaging/core/ovimage8.h"

namespace orv::image {
class BlendTable;
}

namespace mtr::app {

class Mask;

// A rasterised mask: one byte a pixel, rows top-down, each `width` bytes.
// A byte is the alpha of the prepared mask raster.
class AlphaMask {
public:
  // width x height bytes, all 0. Throws std::bad_alloc for a size no buffer
  // can hold.
  AlphaMask(unsigned width, unsigned height);
  ~AlphaMask();

  AlphaMask(const AlphaMask&) = delete;
  AlphaMask& operator=(const AlphaMask&) = delete;

  unsigned char* data = nullptr;
  int width = 0;
  int height = 0;
};

using AlphaMaskPtr = std::shared_ptr<AlphaMask>;

// The job of one worker of applyMaskToAlpha.
struct CompositeData {
  unsigned char threadIndex = 0;
  unsigned char threadCount = 0;
  AlphaMaskPtr mask;
  std::shared_ptr<orv::image::OvImage8> image;
  bool remove = false;
  bool inverted = false;
};

// Building blocks of the three ways masks reach a layer's alpha.

// Fills the mask's outline, antialiased and through t, in opaque black into
// shape: straight segments between corner handles, cubic curves wherever a
// control point takes part, closed from the last handle back to the first.
// Nothing is drawn for a mask without handles or a null shape.
void paintMaskShape(const Mask& mask, const std::shared_ptr<QImage>& shape, const QTransform& t);

// Softens the drawn shape with a stack blur of |radius| on its alpha and
// prepares it for the combination: a keep mask is inverted (unless the mask
// itself is inverted) and everything outside clipPath becomes opaque black,
// so that a keep mask never raises alpha outside the layer's cropped image.
// False when the image library refused or failed the blur (the shape is
// then left partly prepared) or when the shape is not a 32-bit ARGB image.
bool featherMask(int radius, const std::shared_ptr<QImage>& shape, const orv::image::BlendTable* tables, bool remove,
                 bool inverted, const QPainterPath& clipPath);

// Every alpha byte of shape into the mask, within the smaller of the two.
void copyAlphaToMask(const AlphaMaskPtr& mask, const std::shared_ptr<QImage>& shape);

// Combines the mask with the image's alpha over the rows and columns both
// hold: a keep mask gives max(a, 255 - m), a remove mask min(a, 255 - m),
// an inverted remove mask min(a, m). Row bands run on one worker per
// processor. False when a worker could not be joined.
bool applyMaskToAlpha(const AlphaMaskPtr& mask, const std::shared_ptr<orv::image::OvImage8>& image, bool remove,
                      bool inverted);

// Draws, feathers and prepares one mask into `raster` at the raster's size:
// 0; 36 when the feather failed, the raster then left as it was (a raster
// holding an unprepared shape would make a keep mask turn everything outside
// its outline opaque). Throws std::bad_alloc when memory runs out.
int rasteriseMask(const Mask& mask, int radius, const AlphaMaskPtr& raster, const orv::image::BlendTable* tables,
                  const QTransform& t, const QPainterPath& clipPath);

// True for a mask that takes part in a render: closed, enabled and with at
// least one handle to start its outline.
bool isDrawableMask(const Mask& mask);

// The masks, in list order, applied to the alpha of `image` without any
// cache, with rasters of the image's own size. t maps the layer image's
// full-resolution coordinates (where handles live) into `image`; clipPath is
// the layer's cropped image area in `image`. The feather is scaled by the
// level's scale only. 0, or the first failure (36, 56); a mask that fails
// leaves the alpha as it was and the others still apply.
int applyMasksAtLevel(const std::vector<std::shared_ptr<Mask>>& masks, std::shared_ptr<orv::image::OvImage8> image,
                      const orv::image::BlendTable* tables, const QTransform& t, const QPainterPath& clipPath,
                      orv::image::OvDownsampleFactor level);

// The same with the feather as given: the output's full-resolution foreground.
int applyMasksFullResolution(const std::vector<std::shared_ptr<Mask>>& masks,
                             std::shared_ptr<orv::image::OvImage8> image, const orv::image::BlendTable* tables,
                             const QTransform& t, const QPainterPath& clipPath);

}  // namespace mtr::app
