/*
 * Runs a list of layer compositors over one target image in place. The constructor fades the
 * target's alpha once if asked, the add operations fill the list, and process() walks it in order,
 * so each layer blends onto the result of those before it. Within a step, prepare() runs on the
 * calling thread and then the workers share out the pixels. Failures come back as codes, since
 * exceptions are caught at the thread entry and in process().
 */
#include "imaging/compositors/ovimagecompositor.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "imaging/compositors/compositordata.h"
#include "imaging/core/chaindata.h"
#include "imaging/core/thread.h"
#include "imaging/filters/opacity.h"

namespace orv::image {

namespace {

void* compositeThreadEntry(void* record) {
  const int code = compositeThreadMain(static_cast<CompositeThreadData*>(record));
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(code));
}

}  // namespace

int CompositorData::scaleRadius(double length, int high) const {
  // The fraction is dropped, not rounded: at a scale of 0.5 a length of 5 gives 2, and a length of
  // 1 gives 0.
  return clampToInt(std::trunc(length * downsampleScale(level)), 0, high);
}

int compositeThreadMain(CompositeThreadData* record) {
  if (record == nullptr) {
    return kOvSuccess;
  }
  try {
    record->compositor->compositeSlice(record->target, record->threadIndex, record->threadCount);
  } catch (const std::exception& e) {
    return errorCodeFromException(e, kOvWorkerError);
  }
  return kOvSuccess;
}

int runCompositeWorkers(const AbstractCompositorPtr& compositor, OvImage8* target, int count) {
  std::vector<CompositeThreadData> records(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    // Index and count are stored as bytes, so count must not exceed 255: 256 would arrive as 0.
    records[std::size_t(k)] =
        CompositeThreadData{static_cast<uchar>(k), static_cast<uchar>(count), target, compositor};
  }
  // A missing worker leaves its pixels uncomposited: the step fails, after
  // the ones already running have finished with the records.
  return runCodeThreads(records, compositeThreadEntry);
}

void applyOpacity(OvAbstractImage& image, double opacity) {
  if (image.pixelType() != kPixelType8 || image.format() != kFormatBGRA) {
    return;
  }
  try {
    OpacityRenderer renderer(opacity);
    renderer.renderSlice(&image, &image, 0, 1);
  } catch (const std::exception&) {
    // The opacity pass allocates nothing; there is nothing to report.
  }
}

OvImageCompositor::OvImageCompositor(const OvImage8Ptr& target, double opacity, const BlendTable* tables)
    : OvImageCompositor(target.get(), opacity, tables, OvDownsampleFull) {}

OvImageCompositor::OvImageCompositor(OvImage8* target, double opacity, const BlendTable* tables,
                                     OvDownsampleFactor level)
    : d(std::make_unique<CompositorData>()) {
  d->target = target;
  d->opacity = opacity;
  d->tables = tables;
  d->level = level;
  // An opacity of 1 or more, or not a number, fails this test and leaves the alpha as it is.
  if (target != nullptr && opacity < 1.0) {
    applyOpacity(*target, opacity);
  }
}

OvImageCompositor::~OvImageCompositor() {
  try {
    d->layers.clear();
  } catch (const std::exception&) {
  }
}

OvImage8* OvImageCompositor::target() const { return d->target; }

std::uint16_t OvImageCompositor::layerCount() const { return static_cast<std::uint16_t>(d->layers.size()); }

int OvImageCompositor::clear() {
  try {
    d->layers.clear();
    return kOvSuccess;
  } catch (const std::exception& e) {
    return errorCodeFromException(e, kOvRuntimeError);
  }
}

int OvImageCompositor::process() {
  try {
    int result = kOvSuccess;
    const int count = workerCount();
    // The list is kept afterwards, so a second call lays the same layers over the already
    // composited target.
    for (const AbstractCompositorPtr& layer : d->layers) {
      int code = layer->prepare(d->target);
      if (code != kOvSuccess) {
        result = code;
      }
      // Runs even when prepare() returned an error code, because a compositor may still have
      // something to lay down, as the light spill does without its wrap.
      code = runCompositeWorkers(layer, d->target, count);
      if (code != kOvSuccess) {
        result = code;
      }
    }
    return result;
  } catch (const std::exception& e) {
    // An exception ends the run here: later layers are skipped, and what earlier ones wrote stays
    // in the target.
    return errorCodeFromException(e, kOvRuntimeError);
  }
}

}  // namespace orv::image
