#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <future>
#include <memory>

#include "app/files/filestamp.h"
#include "app/render/renderprocessor.h"
#include "ui/output/exporthandler.h"

namespace mtr::ui::common {

class ExportCopy;

// One file's picture as its handler rendered it, ready to be written.
struct RenderedTarget {
  int code = app::kMtOutputRenderFailed;
  PreparedExport prepared;
  app::OutputWriteBack learned;
  // The photo's file as it was when the render began: a file changed since
  // may not be the one the picture was made from.
  app::FileStamp photo;
};

// Called with the photo's file on whichever thread is about to render a
// file's picture, before the render looks at the file; for tests that change
// a photo between the copy of the document its job took and its render. An
// empty one goes on at once.
void setRenderStartGate(std::function<void(const QString&)> gate);

// Renders one file's picture on `copy`, making the copy of the document
// first when no render has yet; `sourcesRead` as for
// RenderProcessor::renderOutput.
RenderedTarget renderTarget(ExportCopy& copy, const QString& photoPath, const QUuid& foregroundId,
                            const QUuid& backgroundId, const ExportOptions& options,
                            const std::function<void()>& sourcesRead = {});

// The render of the next file, on a thread of its own while the batch's
// worker finishes the file before it: a JPEG's encode takes as long as the
// render, and the two use different cores. The worker takes the picture when
// it comes to that file. Only the render moves ahead: questions, reports and
// files keep their order, and a picture the worker does not come to as
// planned (a file skipped, a stop, a newer copy of the document) is thrown
// away. One render at a time: a copy's processor never renders twice at
// once. The worker's alone.
//
// A render started `held` reads its photos and then waits until open() is
// called: the worker starts it as soon as the picture before it is made,
// and opens it once the encoder has let go of that picture and of its own
// work memory (a JPEG's coefficients). The decode (the longest step of a
// camera photo's render, and one that leaves most cores idle) then runs
// beside the encoder, while the key and the work pictures, which take most
// of the render's memory, come after both have gone: beside them, the
// batch's peak rose by the key's pictures whenever the two met.
class RenderAhead {
public:
  RenderAhead() = default;
  RenderAhead(const RenderAhead&) = delete;
  RenderAhead& operator=(const RenderAhead&) = delete;
  ~RenderAhead() { drop(); }

  void start(std::shared_ptr<ExportCopy> copy, const QString& photoPath, const QUuid& foregroundId,
             const QUuid& backgroundId, const ExportOptions& options, bool held = false);
  // Whether a render was started and not yet taken or dropped.
  bool started() const { return m_result.valid(); }
  // Lets a render started held go on past its photos; nothing for one not
  // held, or already let go.
  void open();
  // The picture of this file when it was rendered ahead, waiting for the
  // render to end; false otherwise. Whatever was rendered ahead is gone after.
  bool take(const std::shared_ptr<ExportCopy>& copy, const QUuid& foregroundId, const QUuid& backgroundId,
            RenderedTarget& out);
  // Waits for a render under way to end, keeping its picture.
  void finish();
  // Waits for a render under way and throws its picture away.
  void drop();

private:
  std::future<RenderedTarget> m_result;
  // Set by open(), for the render started held.
  std::shared_ptr<std::promise<void>> m_gate;
  std::shared_ptr<ExportCopy> m_copy;
  QUuid m_foregroundId;
  QUuid m_backgroundId;
};

}  // namespace mtr::ui::common
