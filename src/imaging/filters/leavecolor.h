#pragma once

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/ovimage8.h"
#include "imaging/core/thread.h"

namespace orv::image {

// How the distance from the colour to leave is measured.
enum LeaveColorMatch : int {
  LeaveColorMatchRgb = 0,
  LeaveColorMatchHue = 1,
};

// The grey that drained pixels move toward.
enum LeaveColorComposite : int {
  LeaveColorCompositeIntensity = 0,
  LeaveColorCompositeLightness = 1,
  LeaveColorCompositeLuminosity = 2,
  LeaveColorCompositeBlack = 3,
};

// The leave colour filter's parameters; the filter item keeps the same layout.
struct LeaveColorSettings {
  uchar red = 0;
  uchar green = 0;
  uchar blue = 0;
  double blendWithOriginal = 0.0;  // percent of the source kept unprocessed
  double tolerance = 0.0;          // percent of the largest distance
  double edgeSoftness = 0.0;       // width of the transition, same unit
  int colorMatch = LeaveColorMatchRgb;
  int composite = LeaveColorCompositeIntensity;
  bool invert = false;
};

// Thread base of the leave colour loop; the same object as every other
// thread of the library.
using LeaveColorThread = Thread;

// Keeps one colour and drains the rest of the picture toward grey (or only
// that colour, inverted), blended back with the source by a percentage.
class LeaveColorRenderer : public AbstractRenderer {
public:
  explicit LeaveColorRenderer(const LeaveColorSettings& settings);

  int mode() const override { return 2; }
  void prepare(OvAbstractImage* /*source*/) override {}
  void renderSlice(OvAbstractImage* /*source*/, OvAbstractImage* /*destination*/, uchar /*threadIndex*/,
                   uchar /*threadCount*/) override {}
  void render(OvAbstractImage* source, OvAbstractImage* destination) override;

  const LeaveColorSettings& settings() const { return settings_; }

private:
  LeaveColorSettings settings_;
};

}  // namespace orv::image
