#pragma once

#include <QTransform>
#include <QUuid>

#include <memory>
#include <string>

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

private:
  friend class RenderProcessor;
  ForegroundKeyJob() = default;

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

  // Made by run(): the keyed image and the chain that keyed it, the keyed
  // image as the transform stage draws it into the view and what drew it
  // (empty when the drawing failed: the render draws it then).
  int m_result = -1;
  orv::image::OvImage8Ptr m_keyed;
  std::string m_chain;
  orv::image::OvImage8Ptr m_drawn;
  std::string m_drawnBy;
};

}  // namespace mtr::app
