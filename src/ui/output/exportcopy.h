#pragma once

#include <QList>
#include <QUuid>

#include <memory>
#include <mutex>

namespace mtr::app {
class ColorProfileManager;
class RenderProcessor;
class RenderSnapshot;
}  // namespace mtr::app

namespace mtr::ui::common {

class ExportHandler;

// The copy of the document an output job renders on a thread of its own
// while the user goes on editing. The GUI thread takes it for the photos the
// job renders, in time that grows with those photos and not with the
// thousands the list may hold (RenderProcessor::takeSnapshot), with the
// window's colours as they stand then; the job's thread makes the copy when
// it first renders, and the copy goes with whoever lets go of it last.
class ExportCopy {
public:
  // GUI thread. Empty on failure, *result then the code.
  static std::shared_ptr<ExportCopy> take(const app::RenderProcessor& processor,
                                          const std::shared_ptr<app::ColorProfileManager>& colours,
                                          const QList<QUuid>& photos, int* result);
  ~ExportCopy();
  ExportCopy(const ExportCopy&) = delete;
  ExportCopy& operator=(const ExportCopy&) = delete;

  // Whether the copy holds the layer: a photo taken, or an image layer.
  bool holds(const QUuid& layerId) const;
  // The handler that renders on the copy, for the GUI thread to set its
  // options (size limit, resolution) before the copy goes to its job. It
  // renders only once made() has made the copy.
  ExportHandler& handler();
  // The job's threads: makes the copy at the first call (a call meanwhile
  // waits for it) and gives its handler; empty when the copy could not be
  // made, *result then its code.
  std::shared_ptr<ExportHandler> made(int* result = nullptr);

private:
  ExportCopy(std::shared_ptr<const app::RenderSnapshot> snapshot, std::shared_ptr<ExportHandler> handler);

  const std::shared_ptr<const app::RenderSnapshot> m_snapshot;
  const std::shared_ptr<ExportHandler> m_handler;
  std::mutex m_mutex;
  // Guarded by m_mutex.
  bool m_tried = false;
  int m_result = 0;
};

}  // namespace mtr::ui::common
