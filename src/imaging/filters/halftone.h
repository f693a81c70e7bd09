#pragma once

#include <QRect>

#include <memory>

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/thread.h"

namespace orv::image {

// The half-tone filter item's settings. Colours are red, green, blue.
struct HalfToneSettings {
  int resolution = 200;  // dot cells across the longer side of the canvas at scale 1
  double angle = 15.0;   // grid rotation in degrees
  uchar dotColor[3] = {0, 0, 0};
  uchar backgroundColor[3] = {255, 255, 255};
  double shiftX = 0.0;  // grid offset in cells
  double shiftY = 0.0;
  double offset = 0.0;    // added to the brightness before it sets the dot size
  int smoothSource = 0;   // blur radius for smoothing the picture first; 0 = none
};

// The colour half-tone filter item's settings.
struct HalfToneColorSettings {
  int colorType = 0;  // 0: red, green and blue dots on black; else cyan, magenta and yellow on white
  int resolution = 200;
  double angle = 15.0;
  double offset = 0.0;
  int smoothSource = 0;
  // Grid offsets in cells of the red (cyan), green (magenta) and blue (yellow) screens.
  double redShiftX = 0.0;
  double redShiftY = 0.0;
  double greenShiftX = 0.0;
  double greenShiftY = 0.0;
  double blueShiftX = 0.0;
  double blueShiftY = 0.0;
};

// Thread bases of the two renderers' row loops: the same object as every
// other thread of the library.
using HalfToneThread = Thread;
using HalfToneColorThread = Thread;

// Redraws the picture as round dots of one colour on a background colour,
// on a rotated square grid; each dot's size follows the brightness of the
// picture at its cell's centre. A whole-image step with its own row threads.
class HalfToneRenderer : public AbstractRenderer {
public:
  HalfToneRenderer(const HalfToneSettings& settings, double scale, const QRect& canvas,
                   OvDownsampleFactor level);
  ~HalfToneRenderer() override;

  int mode() const override { return 2; }
  void prepare(OvAbstractImage* /*source*/) override {}
  void renderSlice(OvAbstractImage* /*source*/, OvAbstractImage* /*destination*/, uchar /*threadIndex*/,
                   uchar /*threadCount*/) override {}
  void render(OvAbstractImage* source, OvAbstractImage* destination) override;

  const HalfToneSettings& settings() const;
  double scale() const;
  QRect canvas() const;

private:
  struct Record;
  std::unique_ptr<Record> d;
};

// Three screens at once, one per channel, each with its own grid offset:
// additive dots on black or subtractive ink dots on white.
class HalfToneColorRenderer : public AbstractRenderer {
public:
  HalfToneColorRenderer(const HalfToneColorSettings& settings, double scale, const QRect& canvas,
                        OvDownsampleFactor level);
  ~HalfToneColorRenderer() override;

  int mode() const override { return 2; }
  void prepare(OvAbstractImage* /*source*/) override {}
  void renderSlice(OvAbstractImage* /*source*/, OvAbstractImage* /*destination*/, uchar /*threadIndex*/,
                   uchar /*threadCount*/) override {}
  void render(OvAbstractImage* source, OvAbstractImage* destination) override;

  const HalfToneColorSettings& settings() const;
  double scale() const;
  QRect canvas() const;

private:
  struct Record;
  std::unique_ptr<Record> d;
};

}  // namespace orv::image
