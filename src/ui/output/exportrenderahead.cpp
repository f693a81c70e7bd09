/*
 * Renders one export picture on a copy of the document, either on the calling thread through
 * renderTarget() or early, on a std::async thread that a RenderAhead owns. The early picture
 * travels through a future, which take() empties and compares with the file asked for. A held
 * render blocks on a promise, so whatever waits for the future opens that promise first.
 */
#include "ui/output/exportrenderahead.h"

#include <mutex>
#include <system_error>

#include "imaging/core/thread.h"
#include "ui/output/exportcopy.h"

namespace mtr::ui::common {

namespace {
std::mutex renderStartGateMutex;
std::function<void(const QString&)> renderStartGateFunction;  // guarded by renderStartGateMutex
}  // namespace

void setRenderStartGate(std::function<void(const QString&)> gate) {
  const std::lock_guard<std::mutex> lock(renderStartGateMutex);
  renderStartGateFunction = std::move(gate);
}

RenderedTarget renderTarget(ExportCopy& copy, const QString& photoPath, const QUuid& foregroundId,
                            const QUuid& backgroundId, const ExportOptions& options,
                            const std::function<void()>& sourcesRead) {
  std::function<void(const QString&)> gate;
  {
    // Only copied under the lock: the gate runs after it is released, so a slow one does not block
    // setRenderStartGate().
    const std::lock_guard<std::mutex> lock(renderStartGateMutex);
    gate = renderStartGateFunction;
  }
  if (gate) gate(photoPath);
  RenderedTarget out;
  // Taken before the render reads anything: a file written after this is
  // told by the worker, which makes the picture again.
  out.photo = app::FileStamp::of(photoPath);
  int made = 0;
  const std::shared_ptr<ExportHandler> handler = copy.made(&made);
  if (!handler) {
    // Without a handler the code must not stay 0, which the worker takes for a finished picture.
    out.code = made != 0 ? made : app::kMtOutputRenderFailed;
    return out;
  }
  out.code = handler->renderForExport(foregroundId, backgroundId, options, out.prepared, &out.learned, sourcesRead);
  return out;
}

void RenderAhead::start(std::shared_ptr<ExportCopy> copy, const QString& photoPath, const QUuid& foregroundId,
                        const QUuid& backgroundId, const ExportOptions& options, bool held) {
  drop();
  std::shared_ptr<std::promise<void>> gate;
  std::function<void()> sourcesRead;
  if (held) {
    gate = std::make_shared<std::promise<void>>();
    // Shared because std::function needs a copyable callable, and a plain future can only be
    // moved.
    sourcesRead = [opened = gate->get_future().share()] { opened.wait(); };
  }
  try {
    m_result = std::async(std::launch::async, [copy, photoPath, foregroundId, backgroundId, options, sourcesRead] {
      orv::image::runBehindTheWindow();
      return renderTarget(*copy, photoPath, foregroundId, backgroundId, options, sourcesRead);
    });
  } catch (const std::system_error&) {
    // After drop() the future is invalid, so started() and take() both answer false.
    return;  // no thread: the worker renders the file itself
  }
  m_gate = std::move(gate);
  m_copy = std::move(copy);
  m_foregroundId = foregroundId;
  m_backgroundId = backgroundId;
}

void RenderAhead::open() {
  if (m_gate) m_gate->set_value();
  // A second set_value() would throw; with the promise gone, open() can be called repeatedly.
  m_gate.reset();
}

bool RenderAhead::take(const std::shared_ptr<ExportCopy>& copy, const QUuid& foregroundId, const QUuid& backgroundId,
                       RenderedTarget& out) {
  open();
  if (!m_result.valid()) return false;
  const bool same = copy == m_copy && foregroundId == m_foregroundId && backgroundId == m_backgroundId;
  // get() also invalidates the future, so a picture that does not match is gone too.
  RenderedTarget rendered = m_result.get();
  m_copy.reset();
  if (!same) return false;
  out = std::move(rendered);
  return true;
}

void RenderAhead::finish() {
  open();
  // wait() leaves the future valid, so take() can still collect the picture.
  if (m_result.valid()) m_result.wait();
}

void RenderAhead::drop() {
  open();
  if (m_result.valid()) m_result.get();
  m_copy.reset();
}

}  // namespace mtr::ui::common
