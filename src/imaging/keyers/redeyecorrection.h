#pragma once

#include <vector>

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/eyeregion.h"
#include "imaging/core/glsl.h"
#include "imaging/core/ovimage8.h"
#include "imaging/core/thread.h"

namespace orv::image {

// What the red-eye key item hands to the keyer chain: the eye circles in
// pixels of the full-resolution photograph.
struct RedEyeSettings {
  bool autoDetect = false;
  std::vector<EyeRegion> eyes;
};

// Thread base of the correction's row workers.
class RedEyeThread : public Thread {};

// Removes red eyes. For every eye circle it learns the eye's own red from the
// reddest pixels inside, then takes away the part of each pixel's chroma that
// points that way, darkening towards the darkest brightness of the image. The
// effect fades over one pixel at the rim, weakens for less red and less
// saturated pixels and spares bright catch lights. Pixels outside every circle
// and all alpha bytes are copied unchanged. Rows are read before they are
// written, so source and destination may be one image.
class RedEyeCorrection : public AbstractRenderer {
public:
  RedEyeCorrection(const RedEyeSettings& settings, OvDownsampleFactor level);
  ~RedEyeCorrection() override;

  int mode() const override { return 2; }
  void prepare(OvAbstractImage* /*source*/) override {}
  void renderSlice(OvAbstractImage* /*source*/, OvAbstractImage* /*destination*/, uchar /*threadIndex*/,
                   uchar /*threadCount*/) override {}
  void render(OvAbstractImage* source, OvAbstractImage* destination) override;

  bool autoDetect() const { return settings_.autoDetect; }
  const std::vector<EyeRegion>& eyes() const { return settings_.eyes; }
  int level() const { return settings_.level; }

  // Colour operations on unit-scale (red, green, blue) triples.
  static GLSL::vec3 yuvToRgb(float y, float u, float v);
  // How closely p points along e: (p.n)^2 over the squared rest of p, n = e / |e|.
  static float eyeColorAlignment(const GLSL::vec3& p, const GLSL::vec3& e);
  // Takes the share s of p's chroma along e's away and darkens p towards the
  // grey t in proportion, keeping p's weighted brightness apart from that.
  static GLSL::vec3 neutralizeEyeColor(const GLSL::vec3& p, float s, const GLSL::vec3& e, const GLSL::vec3& t);

private:
  struct Settings {
    bool autoDetect = false;
    std::vector<EyeRegion> eyes;
    int level = 0;
  };
  Settings settings_;
};

}  // namespace orv::image
