#pragma once

#include <memory>

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/glsl.h"
#include "imaging/core/ovimage8.h"
#include "imaging/core/thread.h"
#include "imaging/keyers/backdropplate.h"

namespace orv::image {

// What the auto chroma key item hands to the keyer chain. Colours are bytes
// in the order red, green, blue; percentages and pixel distances are as the
// panel shows them (distances at full resolution). Nothing here is checked.
struct AutoChromaKeySettings {
  int keyView = 2;  // 0 status, 1 matte, 2 result
  uchar keyColor[3] = {0, 255, 0};
  // Found by the key-colour detection; held by the item, never saved. It
  // starts as the default key so that default settings key a green backdrop.
  uchar autoKeyColor[3] = {0, 255, 0};
  bool isAutoKey = true;
  bool isAdaptiveColor = false;
  double gain = 100.0;
  double balance = 0.0;
  double hueBalance = 100.0;
  double clipBackground = 0.0;
  double clipForeground = 100.0;
  double clipRollback = 0.0;
  double gamma = 1.0;
  double erodeExpand = 0.0;
  double subtract = 0.0;
  double recover = 0.0;
};

// The colour matrix that rotates hue by hueTurns and scales chroma by
// saturationScale and everything by valueScale; (r, g, b) in 0..1.
GLSL::vec3 hsvTransform(const GLSL::vec3& rgb, float hueTurns, float saturationScale, float valueScale);

// The primary hue (0 or 1 red, 1/3 green, 2/3 blue) nearest to h in 0..1.
float primaryHue(float h);

// What the keyer derives from its settings before any worker starts.
struct AutoChromaKeyAnalysis {
  GLSL::vec3 key;         // key colour (red, green, blue) in 0..1
  float keyHue;           // after hue balance
  float keySaturation;    // divided by the gain factor
  float hueTurns;         // colour matrix parameters, all 0 for a grey key
  float saturationScale;
  float valueScale;
  float balance;          // 0..1
  float hueBalance;       // 0..1
  float power;            // 1 / gamma
  float reference;        // the key's own 1 - d under the matrix without gain
  float lowLevel;         // background clip level
  float highLevel;        // foreground clip level
};

AutoChromaKeyAnalysis analyzeKey(const AutoChromaKeySettings& settings);

// One worker of a matte pass over the pixel band [begin, end).
class GenerateMatteThread : public Thread {
public:
  // Takes the key's fields (hue, saturation, matrix, balances) from k.
  void setKey(const AutoChromaKeyAnalysis& k);
  void run() override;

  const uchar* source = nullptr;
  uchar* destination = nullptr;
  float keyHue = 0.0f;
  float keySaturation = 0.0f;
  float hueTurns = 0.0f;
  float saturationScale = 0.0f;
  float valueScale = 0.0f;
  float balance = 0.0f;
  float clipLow = 0.0f;
  float clipHigh = 1.0f;
  float power = 1.0f;
  float hueBalance = 0.0f;
  bool adaptive = false;
  // Writes the result view (source colours, hard matte as alpha) in place of
  // the raw matte; for a pass that nothing refines afterwards.
  bool resultView = false;
  // Lets the passes take sixteen or eight pixels at a time where the
  // processor can; without it they take four, as on processors that cannot.
  // Every width gives the same bytes.
  bool wideLanes = true;

private:
  void generateMatte();
  void generateAdaptiveMatte();
};

// The automatic chroma keyer: writes the matte into the destination's alpha
// (or a status or matte picture), keyed against one key colour or, in the
// adaptive mode, against a backdrop colour estimated at every pixel.
class AutoChromaKeyer : public AbstractRenderer {
public:
  AutoChromaKeyer(const AutoChromaKeySettings& settings, OvDownsampleFactor level);
  ~AutoChromaKeyer() override;

  int mode() const override { return 2; }
  void prepare(OvAbstractImage* /*source*/) override {}
  void renderSlice(OvAbstractImage*, OvAbstractImage*, uchar, uchar) override {}
  void render(OvAbstractImage* source, OvAbstractImage* destination) override;

  const AutoChromaKeySettings& keySettings() const { return *settings; }
  int keyLevel() const { return level; }

private:
  std::unique_ptr<AutoChromaKeySettings> settings;
  int level;
  // The adaptive mode's plate scratch, reused from run to run.
  BackdropWorkArea plateWorkArea;
};

}  // namespace orv::image
