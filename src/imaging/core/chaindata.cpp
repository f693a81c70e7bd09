/*
 * Runs a list of image steps in order, from the source through temporary images to the
 * destination, which only the last step writes. A step either renders on threads of its own or is
 * prepared on the caller and then split over workers, whose exceptions come back as result codes.
 * Lengths and rectangles are also scaled here to the downsample level.
 */
#include "imaging/core/chaindata.h"

#include <cmath>
#include <stdexcept>

#include "imaging/core/imagelayout.h"
#include "imaging/core/thread.h"

namespace orv::image {

void* renderThreadEntry(void* record) {
  auto* data = static_cast<RenderThreadData*>(record);
  if (data == nullptr) {
    return nullptr;
  }
  int code = kOvSuccess;
  try {
    data->renderer->renderSlice(data->source, data->destination, data->threadIndex, data->threadCount);
  } catch (const std::exception& e) {
    code = errorCodeFromException(e, kOvWorkerError);
  }
  // The code travels in the pointer value itself, so nothing has to be allocated or freed for it.
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(code));
}

int runRenderWorkers(const AbstractRendererPtr& renderer, OvAbstractImage* source,
                     OvAbstractImage* destination, int count) {
  std::vector<RenderThreadData> records(count);
  for (int k = 0; k < count; ++k) {
    records[k] = RenderThreadData{static_cast<uchar>(k), static_cast<uchar>(count), source, destination,
                                  renderer};
  }
  // A missing worker leaves its share of the destination unwritten: the step
  // must fail, never report success.
  return runCodeThreads(records, renderThreadEntry);
}

// Keeps only raw pointers: the caller must hold both images and the tables for as long as the
// chain may run.
ChainData::ChainData(const OvImage8Ptr& source, const OvImage8Ptr& destination, const BlendTable* tables,
                     OvDownsampleFactor level)
    : source(source.get()), destination(destination.get()), tables(tables), level(level) {}

int ChainData::process() {
  try {
    int result = kOvSuccess;
    const std::size_t n = renderers.size();
    if (n == 0) {
      return kOvSuccess;
    }
    // Every renderer writes the destination pixel for pixel as it reads the
    // source; a missing image or a destination of another shape would be
    // written out of bounds.
    if (source == nullptr || destination == nullptr) {
      return kOvInvalidArgument;
    }
    if (!isSameImageLayout(*source, *destination)) {
      return kOvLayoutMismatch;
    }
    // Owns the input of every step after the first. Three steps run source, A, B, destination;
    // moving B in frees A, so at most two temporaries exist at once.
    std::unique_ptr<OvImage8> previous;
    for (std::size_t i = 0; i < n; ++i) {
      if (stop != nullptr && stop->load(std::memory_order_relaxed)) return kOvStopped;
      OvAbstractImage* src = previous ? previous.get() : source;
      std::unique_ptr<OvImage8> intermediate;
      OvAbstractImage* dst = destination;
      if (i + 1 < n) {
        intermediate = std::make_unique<OvImage8>(src->width(), src->height(), src->format(), true);
        dst = intermediate.get();
      }
      const AbstractRendererPtr& renderer = renderers[i];
      // A destructor does the release so that it also happens when the step throws.
      struct ScratchRelease {
        AbstractRenderer& renderer;
        ~ScratchRelease() { renderer.releaseScratch(); }
      } release{*renderer};
      if (renderer->mode() == 2) {
        renderer->render(src, dst);
      } else {
        renderer->prepare(src);
        const int code = runRenderWorkers(renderer, src, dst, workerCount());
        // A failing worker code does not end the chain: later steps still run and the last such
        // code is returned. An exception ends the run at once.
        if (code != kOvSuccess) {
          result = code;
        }
      }
      previous = std::move(intermediate);
    }
    return result;
  } catch (const std::exception& e) {
    return errorCodeFromException(e, kOvRuntimeError);
  }
}

int ChainData::clearRenderers() {
  try {
    renderers.clear();
    return kOvSuccess;
  } catch (const std::exception& e) {
    return errorCodeFromException(e, kOvRuntimeError);
  }
}

std::uint16_t ChainData::rendererCount() const { return static_cast<std::uint16_t>(renderers.size()); }

int ChainData::scaleLength(double length) const {
  const double scaled = std::trunc(length * downsampleScale(level));
  // Tested here because clampToInt would turn NaN into -kMaxLength.
  if (std::isnan(scaled)) {
    return 0;
  }
  return clampToInt(scaled, -kMaxLength, kMaxLength);
}

// The width follows from the scaled corners: at a scale of 0.5, x from 10 to 20 (width 11) becomes
// 5 to 10 (width 6).
QRect ChainData::scaleRect(const QRect& rect) const {
  const QPoint topLeft(scaleLength(rect.left()), scaleLength(rect.top()));
  const QPoint bottomRight(scaleLength(rect.right()), scaleLength(rect.bottom()));
  return QRect(topLeft, bottomRight);
}

}  // namespace orv::image
