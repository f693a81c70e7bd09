#pragma once

#include "imaging/core/ovimage8.h"
#include "imaging/core/thread.h"

namespace orv::image {

struct SpillSuppressionSettings;

namespace YUVDespill {

// The spill simulation: chroma that points towards the key colour is taken
// out and replaced by the replacement colour's chroma in proportion, keeping
// the pixel's brightness. Workers cover disjoint pixel ranges and read each
// pixel before writing it, so source and destination may be one image.
class YUVSpillRemovalThread;

class SpillSimulator {
public:
  static void run(OvAbstractImage* source, OvAbstractImage* destination,
                  const SpillSuppressionSettings& settings);

  // A worker carrying the settings as fractions; range, images still unset.
  static YUVSpillRemovalThread makeWorker(const SpillSuppressionSettings& settings);
};

// Thread base of the spill workers; payload is the source pixel data.
class ThreadSpill : public Thread {};

// One worker over pixels [begin, end), all arithmetic in single precision.
class YUVSpillRemovalThread : public ThreadSpill {
public:
  void run() override;

  void removeSpillWithLuminance();
  void removeSpill();
  void despillMap();

  uchar* destination = nullptr;
  int view = 0;
  float amount = 1.0f;
  float hueRange = 0.0f;
  float balance = 0.0f;
  float hueBalance = 0.0f;
  float luminance = 0.0f;
  float replacement[3] = {0.0f, 0.0f, 0.0f};  // red, green, blue
  float key[3] = {0.0f, 0.0f, 0.0f};          // red, green, blue
};

}  // namespace YUVDespill

}  // namespace orv::image
