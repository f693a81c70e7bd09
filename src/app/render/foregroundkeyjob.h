#pragma once

#include <QTransform>
#include <QUuid>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/items/keylist.h"
#include "imaging/core/ovimage8.h"

namespace mtr::app {

// The key stage of the foreground photo on show, at one preview level, and
// the keyed image drawn into the view, made on a worker: a photo just made
// current (or just decoded) is otherwise keyed and scaled inside a paint,
// which freezes the window for as long as that takes. The job holds all it
// reads: the photo's source image, which nothing writes once it is built, a
// copy of the key items as they stood, and the view's transform; the
// document and the render pipeline carry no lock and go on changing on the
// GUI thread meanwhile. RenderProcessor::foregroundKeyJob makes one on the
// GUI thread and RenderProcessor::adoptForegroundKey takes its images back
// there, only while they are what the render would make then.
class ForegroundKeyJob {
public:
  // Keys and draws, on any thread, once: 0, or the code the render's key
  // stage answers for the same failure (56 when memory runs out).
  int run();

  const QUuid& foregroundId() const { return m_foregroundId; }
  int level() const { return m_level; }
  // -1 until run.
  int result() const { return m_result; }

  // Marks the job as of no use: the processor that made it left its photo
  // (another is shown, or the photo was loaded again). Any thread. A job not
  // yet run then keys nothing; one keying drops its key and draws nothing
  // once its chain is done. It ends with 0 and nothing for adoptForegroundKey
  // to take, so that the render asks for a key of the photo shown now: had
  // it gone on, its key, its drawing and their scratch (about two photos'
  // worth at camera size) would stand beside the next photo's decode and key.
  void abandon() { m_abandoned.store(true, std::memory_order_relaxed); }

private:
  friend class RenderProcessor;
  ForegroundKeyJob() = default;
  bool abandoned() const { return m_abandoned.load(std::memory_order_relaxed); }

  // Taken on the GUI thread.
  QUuid m_foregroundId;
  int m_level = 0;
  int m_pixelFormat = orv::image::kFormatBGRA;
  orv::image::OvImage8Ptr m_source;
  KeyList m_keys;
  double m_sizeScale = 1.0;
  QTransform m_transform;
  bool m_highQuality = false;
  int m_viewWidth = 0;
  int m_viewHeight = 0;
  // The processor's own keyed image, keyed into in place as the render
  // does, when nothing but the processor held it: a second picture of the
  // photo's size would stand beside it until the key is taken back. Only the
  // canvas renders with the processor, and it waits for the key meanwhile.
  orv::image::OvImage8Ptr m_target;
  // m_target is as it was made, zero-filled, and needs no clearing.
  bool m_targetUnwritten = false;
  // The view's buffers the next paint draws into and from (the photo's drawn
  // and finished layer, the composite). Kept mappings that lay idle came
  // back from the system page by page, and a big window's paint would take
  // every such fault on the GUI thread; run() has them backed first and
  // lets go of them.
  std::vector<orv::image::OvImage8Ptr> m_viewBuffers;

  // Made by run(): the keyed image and the chain that keyed it, the keyed
  // image as the transform stage draws it into the view and what drew it
  // (empty when the drawing failed: the render draws it then).
  int m_result = -1;
  std::atomic<bool> m_abandoned{false};
  orv::image::OvImage8Ptr m_keyed;
  std::string m_chain;
  orv::image::OvImage8Ptr m_drawn;
  std::string m_drawnBy;
};

}  // namespace mtr::app
