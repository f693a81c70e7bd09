#include "app/render/foregroundkeyjob.h"

#include <exception>

#include "app/project/canvas.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/imageoperations.h"
#include "app/render/layergeometry.h"
#include "app/render/layereffectchains.h"
#include "app/render/renderprocessor.h"
#include "app/render/renderprocessorimpl.h"
#include "imaging/core/blendtable.h"

namespace mtr::app {

using orv::image::OvDownsampleFactor;
using orv::image::OvImage8Ptr;

namespace {

// The jobs' own tables: a processor's may go with it while a job still
// runs. Built whole, they are only read, by any number of threads.
const orv::image::BlendTable& jobTables() {
  static const orv::image::BlendTable tables(true);
  return tables;
}

}  // namespace

int ForegroundKeyJob::run() {
  // Whatever is left of an abandoned job goes now, its photo's key with it.
  const auto dropAbandoned = [this] {
    m_viewBuffers.clear();
    m_target.reset();
    m_keyed.reset();
    m_drawn.reset();
    m_chain.clear();
    m_drawnBy.clear();
    m_result = kMtSuccess;
    return m_result;
  };
  if (abandoned()) return dropAbandoned();
  for (const OvImage8Ptr& buffer : m_viewBuffers) orv::image::populatePixelMemory(buffer->data(), buffer->byteSize());
  m_viewBuffers.clear();
  try {
    // Zero-filled as the render's own keyed images are, so that the key
    // is the very one the render would have made: cleared here unless it
    // is still as it was made.
    if (m_target) {
      m_keyed = m_target;
      if (!m_targetUnwritten) orv::image::clearPixelMemory(m_keyed->data(), m_keyed->byteSize());
    } else {
      m_keyed = std::make_shared<orv::image::OvImage8>(m_source->width(), m_source->height(), m_pixelFormat, true);
    }
    // Stopped between its steps once abandoned: its intermediate pictures
    // would otherwise stand beside the next photo's decode.
    m_result = runKeyChain(m_source, m_keyed, m_keys, &jobTables(), m_sizeScale, toLevel(m_level), &m_chain,
                           &m_abandoned);
    if (abandoned()) return dropAbandoned();
    if (m_result != kMtSuccess) {
      m_keyed.reset();
      return m_result;
    }
    if (abandoned()) return dropAbandoned();
    // Drawn into a cleared image of the view's layout, as the transform
    // stage draws into its cleared buffer.
    m_drawn = std::make_shared<orv::image::OvImage8>(m_viewWidth, m_viewHeight, m_pixelFormat, true);
    if (applyTransformStage(m_keyed, m_drawn, m_transform, m_highQuality)) {
      m_drawnBy = m_chain + drawingOf(m_transform, m_highQuality, *m_drawn);
    } else {
      m_drawn.reset();
    }
  } catch (const std::exception& e) {
    m_keyed.reset();
    m_drawn.reset();
    m_result = orv::image::errorCodeFromException(e, orv::image::kOvRuntimeError) == orv::image::kOvOutOfMemory
                   ? kMtRenderOutOfMemory
                   : kMtRenderFailed;
  }
  return m_result;
}

std::shared_ptr<ForegroundKeyJob> RenderProcessor::foregroundKeyJob(int level) {
  if (!d->project || d->pickMode) return nullptr;
  const RenderProcessorImpl::ScreenCanvas screen(*d);
  const std::shared_ptr<LayerManager> layers = d->project->layerManager();
  const QUuid id = layers->currentForegroundId();
  const auto fg = id.isNull() ? nullptr : layers->foregroundLayer(id);
  // The foreground the render would key, as renderLayer finds it.
  if (!fg || !layers->foregroundLayerList()->isEnabled() || validateLayerImage(*fg) != 0 || !d->loaded(id)) {
    return nullptr;
  }
  const ForegroundImageLayerSettingsPtr settings = fg->settings();
  const OvImage8Ptr src = d->source(id, level);
  const OvImage8Ptr transformed = d->transformedImages.value(id).value(level);
  if (!settings || !src || !d->keyedImages.value(level) || !transformed || d->flag(d->keyValid, level)) {
    return nullptr;
  }
  // The eyes the red-eye item keys with are found first, as the render
  // finds them.
  prepareRedEyes(fg, d->source(id, 0), d->cascadeFolder);
  syncRedEyeItemEyes(id, layers);
  const OvDownsampleFactor factor = toLevel(level);
  const Canvas& canvas = d->project->canvas();
  const double z = canvas.scale();
  const auto content = d->keyedContents.constFind(level);
  if (content != d->keyedContents.constEnd() && content->source == src &&
      (!content->broughtBack || content->chain == keyChainSignature(settings->keyList(), z, factor))) {
    return nullptr;
  }
  std::shared_ptr<ForegroundKeyJob> job(new ForegroundKeyJob);
  d->keyJob = job;
  job->m_foregroundId = id;
  job->m_level = level;
  job->m_pixelFormat = d->pixelFormat;
  job->m_source = src;
  job->m_keys = settings->keyList();
  job->m_sizeScale = z;
  job->m_transform =
      canvasLayerTransform(d->project, QSize(src->width(), src->height()), settings->transformList(), factor);
  job->m_highQuality = level == 0;
  job->m_viewWidth = transformed->width();
  job->m_viewHeight = transformed->height();
  for (const OvImage8Ptr& buffer :
       {transformed, d->layerResults.value(id).value(level), d->compositeImages.value(level)}) {
    if (buffer) job->m_viewBuffers.push_back(buffer);
  }
  const OvImage8Ptr held = d->keyedImages.value(level);
  // Held here and by `held` alone; what it held stops counting the moment
  // the job starts writing into it, so it is never parked as that.
  if (held.use_count() == 2 && held->width() == src->width() && held->height() == src->height() &&
      held->format() == d->pixelFormat) {
    job->m_target = held;
    job->m_targetUnwritten = d->keyedUnwritten.remove(level);
    d->keyedContents.remove(level);
  }
  return job;
}

bool RenderProcessor::adoptForegroundKey(ForegroundKeyJob& job) {
  if (job.m_result != kMtSuccess || !job.m_keyed || !d->project) return false;
  const RenderProcessorImpl::ScreenCanvas screen(*d);
  const int level = job.m_level;
  const std::shared_ptr<LayerManager> layers = d->project->layerManager();
  const QUuid& id = job.m_foregroundId;
  const auto fg = layers->currentForegroundId() == id ? layers->foregroundLayer(id) : nullptr;
  const ForegroundImageLayerSettingsPtr settings = fg ? fg->settings() : nullptr;
  if (!settings || !d->loaded(id) || d->source(id, level) != job.m_source || d->flag(d->keyValid, level)) {
    return false;
  }
  const OvImage8Ptr held = d->keyedImages.value(level);
  if (!held || !orv::image::isSameImageLayout(*held, *job.m_keyed)) return false;
  const auto content = d->keyedContents.constFind(level);
  // Keyed by the render meanwhile: that key is the newer one.
  if (content != d->keyedContents.constEnd() && content->source == job.m_source && !content->broughtBack) {
    return false;
  }
  if (keyChainSignature(settings->keyList(), d->project->canvas().scale(), toLevel(level)) != job.m_chain) {
    return false;
  }
  d->keyedImages.insert(level, std::move(job.m_keyed));
  d->keyedUnwritten.remove(level);
  d->keyedContents.insert(level, RenderProcessorImpl::KeyedContent{job.m_source, job.m_chain, true,
                                                                  std::move(job.m_drawn), job.m_drawnBy});
  job.m_keyed.reset();
  job.m_drawn.reset();
  job.m_target.reset();
  d->keyedOwner = id;
  ++d->keyChainRuns;
  return true;
}

}  // namespace mtr::app
