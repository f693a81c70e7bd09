/*
 * Splits the making of a render copy between two threads. take() captures the snapshot and the
 * colours on the GUI thread, together with a handler that has no document yet. made() later builds
 * a processor from the snapshot on the job's thread and attaches it to that handler.
 */
#include "ui/output/exportcopy.h"

#include <QtGlobal>

#include "app/color/colorprofilemanager.h"
#include "app/render/renderprocessor.h"
#include "ui/output/exporthandler.h"

namespace mtr::ui::common {

std::shared_ptr<ExportCopy> ExportCopy::take(const app::RenderProcessor& processor,
                                             const std::shared_ptr<app::ColorProfileManager>& colours,
                                             const QList<QUuid>& photos, int* result) {
  int outcome = 0;
  std::shared_ptr<const app::RenderSnapshot> snapshot = processor.takeSnapshot(photos, &outcome);
  if (result) *result = outcome;
  if (!snapshot) return nullptr;
  // The job reads colours of its own: the window's may change while it runs
  // (another photo shown, the options changed, an earlier job's profile
  // learned). The handler reads the profile setting now too.
  auto handler = std::make_shared<ExportHandler>(nullptr, nullptr, colours ? colours->snapshot() : nullptr);
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<ExportCopy>(new ExportCopy(std::move(snapshot), std::move(handler)));
}

ExportCopy::ExportCopy(std::shared_ptr<const app::RenderSnapshot> snapshot, std::shared_ptr<ExportHandler> handler)
    : m_snapshot(std::move(snapshot)), m_handler(std::move(handler)) {}

ExportCopy::~ExportCopy() = default;

bool ExportCopy::holds(const QUuid& layerId) const { return m_snapshot->holds(layerId); }

ExportHandler& ExportCopy::handler() { return *m_handler; }

// One attempt is made, whatever its outcome: m_tried is set first, so after a failure later calls
// get the same code and an empty pointer without trying again.
std::shared_ptr<ExportHandler> ExportCopy::made(int* result) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_tried) {
    m_tried = true;
    std::shared_ptr<app::RenderProcessor> copy(app::RenderProcessor::fromSnapshot(*m_snapshot, &m_result));
    if (copy) {
      m_handler->setDocument(copy->project(), copy);
    } else {
      qDebug("export: the copy of the document could not be made (%d)", m_result);
    }
  }
  if (result) *result = m_result;
  return m_result == 0 ? m_handler : nullptr;
}

}  // namespace mtr::ui::common
