/*
 * Collects filter and effect steps into a chain that is then run over one source image. Callers
 * construct the chain through the inherited ChainBase constructors, append steps with the add
 * calls, and start the work with process. Each call that adds, clears or processes reports an int
 * result code instead of throwing by contract, so a caller has to look at every return value.
 */
#pragma once

#include <QPointF>
#include <QRect>

#include <cstdint>
#include <memory>

#include "imaging/core/chainbase.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

class BlendTable;
struct Rgb8;
// The settings types are only named here because the add calls take them by reference; code that
// fills one in needs its full definition.
struct HalfToneSettings;
struct HalfToneColorSettings;
struct LeaveColorSettings;
struct VibranceSettings;

class OvAbstractImageProcessor {
public:
  virtual ~OvAbstractImageProcessor() = default;
  virtual OvAbstractImage* source() const = 0;
  virtual std::uint16_t rendererCount() const = 0;
  virtual int clearRenderers() = 0;
  // Results follow OvResultCode, where success is 0: a plain truth test on the return value is
  // therefore true on failure.
  virtual int process() = 0;
};

// The chain of filter and composite-effect renderers. The caller keeps both
// images and the blend tables alive as long as the chain.
class OvImageProcessor : public ChainBase<OvAbstractImageProcessor> {
public:
  using ChainBase::ChainBase;

  // Add operations, each defined beside the renderer it creates. Colours are
  // red, green, blue.
  int addStackBlur(unsigned radius, int colorOrAlpha);
  int addBoundedStackBlur(unsigned radius, const QRect& bounds, double scale);
  int addVibrance(const VibranceSettings& settings, double scale);
  int addBilateralBlur(int direction, int iterations, double blur, double threshold);

  int addSuperContrast(double blackLevel, double whiteLevel, int colorOrAlpha);
  int addSaturation(double saturation);
  int addDefocus(int radius, double bloom, double scale);
  int addDiffuse(int radius, double opacity, double scale);
  int addSharpen(int radius, double sharpness, double threshold, double scale);
  // Neighbouring numbers convert silently, so argument order matters: a radius of 2.7 arrives as
  // 2, and swapped doubles still compile.
  int addDepthOfField(int type, const QPointF& focus, double angle, int radius, double spread, double range,
                      double transparency, double distanceScale, const QRect& bounds, double scale);
  int addSoftFocus(int blendMode, int radius, double opacity, const QRect& bounds, double scale);

  int addWhiteBalance(const Rgb8& reference);
  int addLeaveColor(const LeaveColorSettings& settings);
  int addVignette(const Rgb8& color, double horizontalStretch, double verticalStretch, double softness,
                  double curvature, double opacity, const QRect& bounds);
  int addBleachBypass(double contrast, double saturation, double strength);
  int addThreeStripColor(double red, double green, double blue);
  int addHueColorize(double hue, double strength);
  int addTint(int type, double strength);
  int addAutoColor(double threshold, double blendWithOriginal);
  int addAutoContrast(double threshold, double blendWithOriginal);
  int addAutoLevels(double threshold, double blendWithOriginal);

  int addHalfTone(const HalfToneSettings& settings, double scale, const QRect& canvas);
  int addHalfToneColor(const HalfToneColorSettings& settings, double scale, const QRect& canvas);
  // Unlike OvImageKeyer, this class records no signature of the values added, so two chains cannot
  // be compared for equal output through it.
  int addOpacity(double opacity);
  int addBrightness(double brightness, int colorOrAlpha);
  int addContrast(double contrast);
  int addColorBalance(double red, double green, double blue);
  int addColorTemperature(double kelvin);
  int addHueShift(double hue, double strength);
  int addSilhouette(const Rgb8& color);
  int addMatteView();
  int addMirror(bool horizontal, bool vertical);
};

}  // namespace orv::image
