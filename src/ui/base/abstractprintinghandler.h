#pragma once

#include <QSize>
#include <QString>

namespace mtr::ui::common {

// What the panel factory hands out of the printing handler: the canvas panel
// sets the printer's page, the print commands run the dialogs. The output
// library implements it; the panels only know this interface, as the two
// libraries never include each other.
class AbstractPrintingHandler {
public:
  virtual ~AbstractPrintingHandler() = default;

  // Dots per inch.
  virtual void setResolution(int dpi) = 0;
  // 0 portrait, 1 landscape.
  virtual void setOrientation(int orientation) = 0;
  // A QPageSize::PageSizeId.
  virtual void setPageSize(int pageSize) = 0;
  // The print job's title (the project's name): print queues show it, and a
  // PDF printer names its file after it.
  virtual void setDocumentName(const QString& name) = 0;

  // The modal page set-up dialog on the handler's printer.
  virtual void pageSetup() = 0;
  // The modal print preview, 75 % x 90 % of `area`.
  virtual void printPreview(const QSize& area) = 0;
  // Renders the canvas and prints it; false when making the picture failed.
  virtual bool printCanvas() = 0;
};

}  // namespace mtr::ui::common
