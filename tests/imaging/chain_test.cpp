/*
 * Runs ChainData on tiny images, with a probe in place of a real filter, and checks what the chain
 * handed to its steps. The ChainTest fixture owns two images and a chain over them; its add helper
 * queues a ProbeRenderer and returns it, so a test can set hooks before process and read the
 * recorded fields afterwards. A probe adds one to each byte, so the final blue value tells how
 * many steps the picture went through. Further tests cover error codes, stopping, failed thread
 * starts, length scaling and the two public chain classes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimagekeyer.h"
#include "imaging/core/ovimageprocessor.h"
#include "testsupport.h"

namespace orv::image {
namespace {

// A renderer whose work the test decides; it records what the chain gave it.
class ProbeRenderer : public AbstractRenderer {
public:
  explicit ProbeRenderer(int mode = 0) : mode_(mode) {}

  int mode() const override { return mode_; }
  // The source is recorded before the throw, so a null seenSource means the step was not even
  // entered.
  void prepare(OvAbstractImage* source) override {
    seenSource = source;
    if (throwInPrepare) throw std::length_error("prepare");
  }
  // Several workers run this at once. Only worker 0 writes the recorded fields, so they need no
  // lock.
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar index, uchar count) override {
    if (index == 0) {
      seenDestination = destination;
      seenCount = count;
    }
    // The hook runs before this worker writes its bytes, so a hook that throws leaves that share
    // of the destination unwritten.
    if (onSlice) onSlice(index);
    // Each worker adds one to its own bytes: index, index + count, ...
    const uchar* in = pixelData(*source);
    uchar* out = pixelData(*destination);
    for (std::uint32_t i = index; i < destination->byteSize(); i += count) {
      out[i] = static_cast<uchar>(in[i] + 1);
    }
  }
  // Nothing else sets zeroFilled, so a true value also proves that the chain took this whole-image
  // route. The check has to precede renderSlice, which overwrites the bytes; slice 0 of 1 then
  // covers all of them.
  void render(OvAbstractImage* source, OvAbstractImage* destination) override {
    seenSource = source;
    zeroFilled = true;
    for (std::uint32_t i = 0; i < destination->byteSize(); ++i) {
      zeroFilled = zeroFilled && pixelData(*destination)[i] == 0;
    }
    renderSlice(source, destination, 0, 1);
  }
  void releaseScratch() override { ++releases; }

  int mode_;
  int releases = 0;
  bool throwInPrepare = false;
  std::function<void(uchar)> onSlice;
  OvAbstractImage* seenSource = nullptr;
  OvAbstractImage* seenDestination = nullptr;
  int seenCount = 0;
  bool zeroFilled = false;
};

// Source blue is 10, so one step gives 11 and three give 13. The 99 in the destination marks
// pixels that no step has written.
class ChainTest : public ::testing::Test {
protected:
  OvImage8Ptr source = test::solidImage(5, 3, {10, 20, 30, 40});
  OvImage8Ptr destination = test::solidImage(5, 3, {99, 99, 99, 99});
  ChainData chain{source, destination, nullptr, OvDownsampleFull};

  std::shared_ptr<ProbeRenderer> add(int mode = 0) {
    auto renderer = std::make_shared<ProbeRenderer>(mode);
    // The factory returns a shared pointer, so the chain and the test look at the same probe.
    EXPECT_EQ(chain.add([&] { return renderer; }), 0);
    return renderer;
  }
};

// Blur-type filters used to keep a full-size scratch image each until the
// chain was destroyed, so memory grew with the length of a filter list.
TEST_F(ChainTest, EachStepReleasesItsScratchBeforeTheNextStarts) {
  test::WorkerCountGuard workers(2);
  auto first = add();
  auto second = add(2);
  auto third = add();
  // Stays at -1 if the third step never runs, which keeps that case apart from zero releases.
  int releasedBeforeThird = -1;
  third->onSlice = [&](uchar index) {
    if (index == 0) releasedBeforeThird = first->releases + second->releases;
  };
  EXPECT_EQ(chain.process(), 0);
  EXPECT_EQ(releasedBeforeThird, 2);
  EXPECT_EQ(third->releases, 1);
  // The chain keeps its renderers between runs, so the same three run again and this count goes
  // from 1 to 2.
  third->throwInPrepare = true;
  EXPECT_NE(chain.process(), 0);
  EXPECT_EQ(third->releases, 2) << "a failing step releases its scratch too";
}

// A key the canvas no longer wants stops between its steps; each step's
// intermediate picture is as large as the photo.
TEST_F(ChainTest, AStopAskedForDuringAStepEndsTheChainBeforeTheNext) {
  // Atomic because several workers of the first step may store to it while the chain reads it. The
  // chain is given only the address, so the flag has to outlive both process calls.
  std::atomic<bool> stop{false};
  chain.stop = &stop;
  auto first = add();
  auto second = add();
  first->onSlice = [&](uchar) { stop.store(true); };
  EXPECT_EQ(chain.process(), kOvStopped);
  EXPECT_EQ(first->releases, 1);
  EXPECT_EQ(second->seenSource, nullptr) << "the second step never started";
  EXPECT_EQ(test::pixelAt(*destination, 0, 0).b, 99) << "the destination is left as it was";
  // Without clearing both the hook and the flag, the second run would stop as well. It completes
  // with 10 + 2 = 12.
  first->onSlice = nullptr;
  stop.store(false);
  EXPECT_EQ(chain.process(), 0);
  EXPECT_EQ(test::pixelAt(*destination, 0, 0).b, 12);
}

// With no steps the source is not copied across either: blue stays 99 and does not become 10.
TEST_F(ChainTest, EmptyChainLeavesTheDestinationUntouched) {
  EXPECT_EQ(chain.process(), 0);
  EXPECT_EQ(test::pixelAt(*destination, 4, 2).b, 99);
}

TEST_F(ChainTest, SingleStepReadsSourceAndWritesDestinationDirectly) {
  test::WorkerCountGuard workers(3);
  auto renderer = add();
  EXPECT_EQ(chain.process(), 0);
  EXPECT_EQ(renderer->seenSource, source.get());
  EXPECT_EQ(renderer->seenDestination, destination.get());
  EXPECT_EQ(renderer->seenCount, 3);
  EXPECT_EQ(test::pixelAt(*destination, 0, 0).b, 11);
}

TEST_F(ChainTest, StepsPassThroughZeroFilledIntermediates) {
  for (int workers : test::workerCountsToCompare()) {
    test::WorkerCountGuard guard(workers);
    // A new chain for each worker count, since steps added to the fixture's chain would pile up
    // from one pass to the next.
    ChainData fresh(source, destination, nullptr, OvDownsampleFull);
    std::vector<std::shared_ptr<ProbeRenderer>> steps;
    for (int mode : {2, 0, 1}) {
      auto renderer = std::make_shared<ProbeRenderer>(mode);
      steps.push_back(renderer);
      // Capturing the loop's local by reference works because add calls the factory before it
      // returns.
      fresh.add([&] { return renderer; });
    }
    EXPECT_EQ(fresh.process(), 0);
    EXPECT_EQ(steps[0]->seenSource, source.get());
    ASSERT_NE(steps[0]->seenDestination, destination.get());
    EXPECT_TRUE(steps[0]->zeroFilled);
    // The second step must read the very buffer the first one wrote, not a copy of it.
    EXPECT_EQ(steps[1]->seenSource, steps[0]->seenDestination);
    EXPECT_EQ(steps[2]->seenDestination, destination.get());
    const test::Bgra out = test::pixelAt(*destination, 2, 1);
    // Three steps add 3 to each byte: blue 10 becomes 13 and alpha 40 becomes 43.
    EXPECT_EQ(out.b, 13);
    EXPECT_EQ(out.a, 43);
  }
}

// With 4 workers, worker 1 owns bytes 1, 5, 9 and so on, which are the green ones. Blue bytes
// belong to worker 0, so they still gain one per step and reach 13. The first step's error is kept
// as the result although the later steps succeed.
TEST_F(ChainTest, WorkerFailureIsReportedButLaterStepsStillRun) {
  test::WorkerCountGuard workers(4);
  auto first = add();
  first->onSlice = [](uchar index) {
    if (index == 1) throw std::bad_alloc();
  };
  add();
  add();
  EXPECT_EQ(chain.process(), kOvOutOfMemory);
  // Steps 2 and 3 ran over the whole image.
  EXPECT_EQ(test::pixelAt(*destination, 0, 0).b, 13);
}

// The worker with the higher index decides the code, whichever threw first in time. In the first
// run worker 2 overrides worker 1; in the second, worker 3 does. An unlisted exception from a
// worker gives kOvWorkerError.
TEST_F(ChainTest, LastFailingWorkerInJoinOrderWins) {
  test::WorkerCountGuard workers(4);
  auto renderer = add();
  renderer->onSlice = [](uchar index) {
    if (index == 1) throw std::bad_alloc();
    if (index == 2) throw std::length_error("unlisted");
  };
  EXPECT_EQ(chain.process(), kOvWorkerError);
  renderer->onSlice = [](uchar index) {
    if (index == 1) throw std::length_error("unlisted");
    if (index == 3) throw std::runtime_error("listed");
  };
  EXPECT_EQ(chain.process(), kOvRuntimeError);
}

// Unlike a failure inside a worker, an exception on the calling thread, here from prepare, ends
// the run, so the second step is not entered.
TEST_F(ChainTest, CallerExceptionEndsTheRunWithItsCode) {
  auto first = add();
  first->throwInPrepare = true;
  auto second = add();
  EXPECT_EQ(chain.process(), kOvRuntimeError);  // length_error is unlisted: the caller's default
  EXPECT_EQ(second->seenSource, nullptr);
}

// Thread start failures used to go unnoticed, leaving a worker's share of the
// destination unwritten while the chain reported success.
TEST_F(ChainTest, WorkerThatCannotStartFailsTheRun) {
  test::WorkerCountGuard workers(4);
  auto renderer = add();
  failThreadStartsAfter(2);
  // The result is held in a local so that the injected failure is switched off before anything is
  // checked; the setting is global and would otherwise reach later thread starts.
  const int result = chain.process();
  failThreadStartsAfter(-1);
  EXPECT_EQ(result, kOvRuntimeError);
  try {
    // Called directly, runRenderWorkers reports a failed start by throwing; process turns that
    // into a code.
    runRenderWorkers(renderer, source.get(), destination.get(), 0);
  } catch (...) {
    FAIL() << "zero workers start nothing";
  }
  failThreadStartsAfter(0);
  try {
    runRenderWorkers(renderer, source.get(), destination.get(), 2);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot create thread");
  }
  failThreadStartsAfter(-1);
}

// A 4 x 3 destination for a 5 x 3 source is refused before any byte is written. Null images are an
// error only when there is a step to run: the empty chain without images succeeds.
TEST_F(ChainTest, RefusesMissingImagesAndMismatchedLayouts) {
  add();
  auto narrow = test::solidImage(4, 3, {1, 1, 1, 1});
  ChainData mismatched(source, narrow, nullptr, OvDownsampleFull);
  mismatched.add([] { return std::make_shared<ProbeRenderer>(); });
  EXPECT_EQ(mismatched.process(), kOvLayoutMismatch);
  EXPECT_EQ(test::pixelAt(*narrow, 3, 2).b, 1);
  ChainData missing(source, nullptr, nullptr, OvDownsampleFull);
  missing.add([] { return std::make_shared<ProbeRenderer>(); });
  EXPECT_EQ(missing.process(), kOvInvalidArgument);
  ChainData empty(nullptr, nullptr, nullptr, OvDownsampleFull);
  EXPECT_EQ(empty.process(), kOvSuccess);
}

TEST_F(ChainTest, ClearRenderersEmptiesTheChain) {
  add();
  add();
  EXPECT_EQ(chain.rendererCount(), 2);
  EXPECT_EQ(chain.clearRenderers(), 0);
  EXPECT_EQ(chain.rendererCount(), 0);
}

// add catches what the factory throws and returns the matching code, so a renderer that could not
// be built leaves no entry behind.
TEST_F(ChainTest, FailedAddLeavesTheListUnchanged) {
  EXPECT_EQ(chain.add([]() -> AbstractRendererPtr { throw std::bad_alloc(); }), kOvOutOfMemory);
  EXPECT_EQ(chain.add([]() -> AbstractRendererPtr { throw std::length_error("x"); }), kOvRuntimeError);
  EXPECT_EQ(chain.rendererCount(), 0);
}

// Truncation is towards zero: -7 at half size is -3.5 and gives -3, not -4. NaN becomes 0 and huge
// values are clamped to kMaxLength, because converting a double that does not fit into an int is
// undefined.
TEST(ChainScaling, TruncatesLengthsAtEachLevel) {
  auto image = test::solidImage(1, 1, {0, 0, 0, 0});
  const struct {
    OvDownsampleFactor level;
    double length;
    int expected;
  } cases[] = {
      {OvDownsampleFull, 10, 10}, {OvDownsampleHalf, 10, 5},  {OvDownsampleThird, 10, 3},
      {OvDownsampleQuarter, 10, 2}, {OvDownsampleHalf, -7, -3}, {OvDownsampleThird, 2.9, 0},
      {OvDownsampleFull, std::numeric_limits<double>::quiet_NaN(), 0},
      {OvDownsampleFull, 1e300, ChainData::kMaxLength},
      {OvDownsampleFull, -std::numeric_limits<double>::infinity(), -ChainData::kMaxLength},
  };
  for (const auto& c : cases) {
    ChainData chain(image, image, nullptr, c.level);
    EXPECT_EQ(chain.scaleLength(c.length), c.expected) << c.level << " " << c.length;
  }
  ChainData third(image, image, nullptr, OvDownsampleThird);
  // The expected bottom edge, 16, comes from the corner 49; scaling the height of 30 to 10 instead
  // would end at 15. The right edge is 32, where a plain 99 / 3 would be 33.
  EXPECT_EQ(third.scaleRect(QRect(QPoint(10, 20), QPoint(99, 49))), QRect(QPoint(3, 6), QPoint(32, 16)));
}

TEST(Chains, PublicChainsStartEmptyAndRunNothing) {
  auto source = test::solidImage(2, 2, {1, 2, 3, 4});
  auto destination = test::solidImage(2, 2, {5, 6, 7, 8});
  OvImageKeyer keyer(source, destination, nullptr, OvDownsampleFull);
  OvImageProcessor processor(source, destination, nullptr, OvDownsampleHalf);
  EXPECT_EQ(keyer.source(), source.get());
  EXPECT_EQ(processor.rendererCount(), 0);
  EXPECT_EQ(keyer.process(), 0);
  EXPECT_EQ(processor.process(), 0);
  EXPECT_EQ(processor.clearRenderers(), 0);
  EXPECT_EQ(test::pixelAt(*destination, 1, 1).b, 5);
}

}  // namespace
}  // namespace orv::image
