/*
 * Drives OvImageCompositor over small targets and checks pixels and return codes. Constructing it
 * scales the target's alpha in place, the add calls queue layers or refuse them by code, and
 * process composites the queue into that same target on worker threads. The last test goes beneath
 * that class: FailingCompositor throws a different exception for each of its first three worker
 * indexes, so the code of one worker can be told from the code of the whole run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <stdexcept>

#include "compositortest.h"
#include "imaging/compositors/ovimagecompositor.h"
#include "imaging/compositors/shadowcastcompositor.h"

namespace orv::image {
namespace {

using namespace test;

TEST(ImageCompositor, ConstructorOpacityScalesTheTargetAlphaOnce) {
  struct Case {
    double opacity;
    uchar alphaIn;
    uchar alphaOut;
  };
  // Out-of-range opacities act as the nearest limit: -3.0 gives alpha 0 and 7.0 leaves it at 200.
  // NaN also leaves alpha alone here, whereas an OpacityRenderer built with NaN makes it 0.
  const Case cases[] = {{1.0, 255, 255}, {1.0, 1, 1},    {0.5, 255, 127}, {0.5, 1, 0},
                        {0.0, 200, 0},   {-3.0, 200, 0}, {7.0, 200, 200}, {std::nan(""), 200, 200}};
  for (const Case& c : cases) {
    auto target = solidImage(3, 2, {10, 20, 30, c.alphaIn});
    OvImageCompositor compositor(target, c.opacity, compositorTables());
    // No layer: process changes nothing more.
    EXPECT_EQ(compositor.process(), kOvSuccess);
    EXPECT_EQ(compositor.layerCount(), 0);
    const Bgra p = pixelAt(*target, 2, 1);
    EXPECT_EQ(p.a, c.alphaOut) << c.opacity;
    EXPECT_EQ(p.b, 10);
    EXPECT_EQ(p.g, 20);
    EXPECT_EQ(p.r, 30);
  }
}

TEST(ImageCompositor, ApplyOpacityTouchesOnlyEightBitBgraImages) {
  auto image = solidImage(2, 2, {1, 2, 3, 255});
  applyOpacity(*image, 0.5);
  EXPECT_EQ(pixelAt(*image, 1, 1).a, 127);
  OvImage8 otherFormat(2, 2, 2, true);
  // Byte 3 is where a BGRA pixel keeps its alpha; treated as BGRA, it would drop to 127.
  otherFormat.data()[3] = 255;
  applyOpacity(otherFormat, 0.5);
  EXPECT_EQ(otherFormat.data()[3], 255);
}

TEST(ImageCompositor, FewerPixelsThanWorkersAndEmptyImages) {
  for (int count : workerCountsToCompare()) {
    // The target has two pixels, so with more than two workers some have nothing to composite.
    WorkerCountGuard guard(count);
    auto target = solidImage(2, 1, {0, 0, 0, 255});
    auto layer = solidImage(2, 1, {50, 60, 70, 255});
    OvImageCompositor compositor(target, 1.0, compositorTables());
    ASSERT_EQ(compositor.addLayer(layer, 1.0, 1), kOvSuccess);
    EXPECT_EQ(compositor.process(), kOvSuccess) << count;
    EXPECT_EQ(bytesOf(*target), bytesOf(*layer)) << count;

    auto empty = std::make_shared<OvImage8>(0, 0, kFormatBGRA, true);
    auto emptyLayer = std::make_shared<OvImage8>(0, 0, kFormatBGRA, true);
    OvImageCompositor nothing(empty, 0.5, compositorTables());
    ASSERT_EQ(nothing.addLayer(emptyLayer, 1.0, 1), kOvSuccess);
    ASSERT_EQ(nothing.addLightSpill(emptyLayer.get(), 5, 1.0, 9, 0), kOvSuccess);
    // A QRect built from two points includes both corners, so this one covers 1 by 1 although the
    // image has no pixels.
    ASSERT_EQ(nothing.addShadowCast(emptyLayer.get(), QRect(QPoint(0, 0), QPoint(0, 0)), {0, 0}, {1, 0}, {1, 1},
                                    {0, 1}, 3, 1.0, ShadowColor{}, 9, false, OvDownsampleFull),
              kOvSuccess);
    EXPECT_EQ(nothing.process(), kOvSuccess);
  }
}

TEST(ImageCompositor, MissingTargetOrTablesAreRefused) {
  auto layer = solidImage(2, 2, {0, 0, 0, 255});
  // An opacity below 1 makes the constructor face the missing target too, not just the add calls.
  OvImageCompositor noTarget(nullptr, 0.5, compositorTables(), OvDownsampleFull);
  EXPECT_EQ(noTarget.addLayer(layer, 1.0, 1), kOvInvalidArgument);
  EXPECT_EQ(noTarget.addLightSpill(layer.get(), 1, 1.0, 9, 0), kOvInvalidArgument);
  EXPECT_EQ(noTarget.process(), kOvSuccess);
  auto target = solidImage(2, 2, {0, 0, 0, 255});
  OvImageCompositor noTables(target, 1.0, nullptr);
  EXPECT_EQ(noTables.addLayer(layer, 1.0, 1), kOvInvalidArgument);
  EXPECT_EQ(noTables.layerCount(), 0);
}

TEST(ImageCompositor, ClearRemovesEveryLayer) {
  auto target = solidImage(2, 2, {0, 0, 0, 255});
  const auto before = bytesOf(*target);
  auto layer = solidImage(2, 2, {9, 9, 9, 255});
  OvImageCompositor compositor(target, 1.0, compositorTables());
  ASSERT_EQ(compositor.addLayer(layer, 1.0, 1), kOvSuccess);
  // Had the layer stayed queued, process would turn the target's pixels to 9, 9, 9.
  EXPECT_EQ(compositor.clear(), kOvSuccess);
  EXPECT_EQ(compositor.layerCount(), 0);
  EXPECT_EQ(compositor.process(), kOvSuccess);
  EXPECT_EQ(bytesOf(*target), before);
}

// A thread that cannot start fails the step with 2, after the started ones
// were joined (the sanitizer runs would report a leaked or racing worker).
TEST(ImageCompositor, ThreadThatCannotStartFailsTheRun) {
  WorkerCountGuard guard(3);
  auto target = solidImage(30, 3, {0, 0, 0, 255});
  auto layer = solidImage(30, 3, {9, 9, 9, 255});
  OvImageCompositor compositor(target, 1.0, compositorTables());
  ASSERT_EQ(compositor.addLayer(layer, 1.0, 1), kOvSuccess);
  failThreadStartsAfter(1);
  const int result = compositor.process();
  // Put back before the checks, because the second process call needs all its threads to start.
  failThreadStartsAfter(-1);
  EXPECT_EQ(result, kOvRuntimeError);
  // The failed run keeps its layer queued, and as that layer is opaque, a full second run covers
  // whatever the first one had written.
  EXPECT_EQ(compositor.process(), kOvSuccess);
  EXPECT_EQ(bytesOf(*target), bytesOf(*layer));
}

// Throws from the workers whose index is listed, each its own exception.
class FailingCompositor : public AbstractCompositor {
public:
  int mode() const override { return 0; }
  int prepare(OvImage8*) override { return kOvSuccess; }
  void compositeSlice(OvImage8*, uchar threadIndex, uchar) override {
    switch (threadIndex) {
      case 0: throw std::bad_alloc();
      case 1: throw std::out_of_range("range");
      case 2: throw std::length_error("not in the table");
      default: break;
    }
  }
};

TEST(ImageCompositor, WorkerEntryMapsEscapingExceptions) {
  auto target = solidImage(4, 4, {0, 0, 0, 255});
  const auto compositor = std::make_shared<FailingCompositor>();
  EXPECT_EQ(compositeThreadMain(nullptr), kOvSuccess);
  const int expected[] = {kOvOutOfMemory, kOvOutOfRange, kOvWorkerError, kOvSuccess};
  for (uchar i = 0; i < 4; ++i) {
    // Called on the test's own thread, so an exception that escaped the entry function would fail
    // the test here.
    CompositeThreadData record{i, 4, target.get(), compositor};
    EXPECT_EQ(compositeThreadMain(&record), expected[i]) << int(i);
  }
  // The last failing worker in join order wins.
  EXPECT_EQ(runCompositeWorkers(compositor, target.get(), 4), kOvWorkerError);
  // Worker 0 reports out of memory and worker 1 out of range, and the later code is returned. With
  // four workers, the success of worker 3 does not erase the error of worker 2.
  EXPECT_EQ(runCompositeWorkers(compositor, target.get(), 2), kOvOutOfRange);
}

}  // namespace
}  // namespace orv::image
