#pragma once

#include <memory>

class QWidget;

namespace mtr::ui::common {

class AbstractHostedPages;
class AbstractPrintingHandler;
class MattoraModel;
class MtrDocument;

// The panel factory of the Edit screen: owns the screen's model, through
// which the panels, the canvas and the photo lists follow the document, the
// printing handler, and the toolset panels it makes on demand. The
// application object makes it right after the document holder and keeps it
// for the whole run.
class MtrDashboard {
public:
  // Keeps a weak reference to the holder; the model keeps the holder itself.
  explicit MtrDashboard(std::shared_ptr<MtrDocument>& document);
  ~MtrDashboard();

  MtrDashboard(const MtrDashboard&) = delete;
  MtrDashboard& operator=(const MtrDashboard&) = delete;

  // The document's model; it fits layers through the render pipeline's
  // layer geometry.
  std::shared_ptr<MattoraModel> model() const;

  // The printing handler: made by the application, which knows the output
  // library, and handed in once; empty before.
  std::shared_ptr<AbstractPrintingHandler> printingHandler() const;
  void setPrintingHandler(std::shared_ptr<AbstractPrintingHandler> handler);

  // Where the Import and Batch Export panels get the pages they show: made
  // by the application, which knows the media and output libraries, and
  // handed in once; without it those panels stay empty.
  std::shared_ptr<AbstractHostedPages> hostedPages() const;
  void setHostedPages(std::shared_ptr<AbstractHostedPages> pages);

  // The edit panel of a toolset (0 to 10), made with `section` as parent on
  // the first request and registered with the model; null for any other
  // index.
  QWidget* controls(int toolset, QWidget* section);
  // Takes the toolset's panel out and deletes it; nothing when there is none.
  void releaseControls(int toolset);

private:
  struct MtrDashboardImpl;
  std::unique_ptr<MtrDashboardImpl> d;
};

}  // namespace mtr::ui::common
