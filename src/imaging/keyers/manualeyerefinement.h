#pragma once

#include <memory>
#include <vector>

#include "imaging/core/eyeregion.h"
#include "imaging/core/ovimage8.h"
#include "imaging/keyers/texelgrid.h"

namespace orv::image {

namespace PerformEyeDetectionNS {

// Grows the red region around one seed inside a packed BGRA image of
// width x height pixels; the seed, which must lie inside the image, is
// replaced by the centre of the region's bounding box. Returns the radius
// that covers the box, or 0 when the region is too large to be an eye.
// `mask` is the work area, resized to the image as needed.
float growRedRegion(const uchar* pixels, int width, int height, float seed[2], TexelGrid<bool>& mask);

}  // namespace PerformEyeDetectionNS

// Replaces every manual seed (an eye of negative radius) by the red region
// grown from it: the centre of its bounding box and a radius covering it, or
// radius 0 when the seed lies outside the image or the region is too large.
// Eyes of radius 0 or more are left alone, so a seed is refined once.
void refineManualEyes(const std::shared_ptr<OvImage8>& image, std::vector<EyeRegion>& eyes);

}  // namespace orv::image
