#pragma once

#include <QRect>

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

class BlendTable;

// What one chain worker of one step receives.
struct RenderThreadData {
  uchar threadIndex = 0;
  uchar threadCount = 0;
  OvAbstractImage* source = nullptr;
  OvAbstractImage* destination = nullptr;
  AbstractRendererPtr renderer;
};

// Start routine of a chain worker: the exit value is its result code.
void* renderThreadEntry(void* record);

// Runs renderer->renderSlice for `count` worker records on the worker pool
// and returns the last non-zero worker code in record order. Throws
// std::runtime_error("Cannot create thread") when a record gets no worker,
// but only after every record handed out has finished.
int runRenderWorkers(const AbstractRendererPtr& renderer, OvAbstractImage* source,
                     OvAbstractImage* destination, int count);

// The machinery both chain classes share.
struct ChainData {
  // Longest length an add operation passes on: no image can be wider, and
  // twice it plus one still fits an int.
  static constexpr int kMaxLength = 1 << 29;
  // Most repetitions a filter runs. Counts reach the library from project
  // files, which may hold billions; the panels offer at most 5, so this bounds
  // a render's time without touching any value a user can set.
  static constexpr int kMaxIterations = 100;

  ChainData(const OvImage8Ptr& source, const OvImage8Ptr& destination, const BlendTable* tables,
            OvDownsampleFactor level);

  OvAbstractImage* source;
  OvAbstractImage* destination;
  const BlendTable* tables;
  OvDownsampleFactor level;
  std::vector<AbstractRendererPtr> renderers;
  // Read between the steps: once set, the chain stops with kOvStopped and
  // lets go of what it made so far, rather than run on for a picture
  // nobody wants any more. Null: it runs to the end.
  const std::atomic<bool>* stop = nullptr;

  int process();
  int clearRenderers();
  std::uint16_t rendererCount() const;

  // trunc(length x downsampleScale(level)) in double, limited to
  // [-kMaxLength, kMaxLength]; NaN gives 0.
  int scaleLength(double length) const;
  // Scales both inclusive corners and rebuilds the rectangle from them.
  QRect scaleRect(const QRect& rect) const;

  // Appends the renderer that make() builds; nothing is added when it throws.
  template <class Make>
  int add(Make make) noexcept {
    try {
      AbstractRendererPtr renderer = make();
      renderers.push_back(std::move(renderer));
      return kOvSuccess;
    } catch (const std::exception& e) {
      return errorCodeFromException(e, kOvRuntimeError);
    }
  }
};

// Converts a float or double to int by truncation, limited to [low, high];
// NaN gives low. Converting NaN or an out-of-range value directly is undefined.
template <class F>
inline int clampToInt(F value, int low, int high) {
  if (!(value >= F(low))) return low;
  if (value >= F(high)) return high;
  return static_cast<int>(value);
}

}  // namespace orv::image
