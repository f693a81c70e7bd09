#pragma once

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/colorspace.h"
#include "imaging/core/ovimage8.h"
#include "imaging/core/thread.h"

namespace orv::image {

namespace WhiteBalance {

// Thread base of the white balance workers.
class ThreadWhiteBalance : public Thread {};

// One worker: pixels [begin, end) in row-major order.
class WhiteBalanceThread : public ThreadWhiteBalance {
public:
  void run() override;

  const uchar* source = nullptr;
  uchar* destination = nullptr;
  // The reference colour's share of each channel, the largest being 1.
  float shareBlue = 1.0f;
  float shareGreen = 1.0f;
  float shareRed = 1.0f;
};

}  // namespace WhiteBalance

// Removes a colour cast: each channel is divided by the reference colour's
// share of it, so that the reference turns grey, and the pixel is then scaled
// back to its own weighted brightness.
class WhiteBalanceRenderer : public AbstractRenderer {
public:
  explicit WhiteBalanceRenderer(const Rgb8& reference);

  int mode() const override { return 2; }
  void prepare(OvAbstractImage* /*source*/) override {}
  void renderSlice(OvAbstractImage* /*source*/, OvAbstractImage* /*destination*/, uchar /*threadIndex*/,
                   uchar /*threadCount*/) override {}
  void render(OvAbstractImage* source, OvAbstractImage* destination) override;

  const Rgb8& reference() const { return reference_; }

private:
  Rgb8 reference_;
};

}  // namespace orv::image
