#pragma once

#include <QImage>
#include <QObject>

#include <memory>

#include "ui/base/abstractprintinghandler.h"

class QPainter;
class QPrinter;

namespace mtr::ui::common {

class MattoraModel;

// Page set-up, preview and printing of the canvas: the current photo over
// its background at full size, printed at its physical size when it is
// clearly smaller or clearly larger than the page, and scaled to cover the
// page when it is close to the page's size. The panel factory owns one for
// the run, so the printer keeps the user's page between prints.
class PrintingHandler : public QObject, public AbstractPrintingHandler {
  Q_OBJECT
public:
  PrintingHandler(std::shared_ptr<MattoraModel> model, QObject* parent = nullptr);
  ~PrintingHandler() override;

  void setResolution(int dpi) override;
  void setOrientation(int orientation) override;
  void setPageSize(int pageSize) override;
  void setDocumentName(const QString& name) override;

  void pageSetup() override;
  void printPreview(const QSize& area) override;
  bool printCanvas() override;

  QPrinter* printer() const;

  // Printer dots per canvas pixel: the printer's resolution over the
  // canvas's, one to one for a canvas without a resolution.
  static double printFactor(int printerDpi, int canvasDpi);
  // Where a picture of `size` pixels lands on a page of `page` device
  // pixels whose printable area starts at `margins`: at its physical size
  // (size x factor) when that is more than 5 % smaller than the page in both
  // dimensions, or more than 5 % larger in both (the page crops it), at the
  // margin corner; any other picture is scaled to cover the page, centred.
  static QRect placement(const QSize& size, double factor, const QSize& page, const QPoint& margins);

  // Draws the picture, or the greeting-card sheet made of it, on a page.
  // The card's sheet is white where the card leaves it empty.
  void paintPicture(QPainter& painter, const QSize& page, const QPoint& margins, int printerDpi,
                    const QImage& picture);

private:
  // Renders the picture off the GUI thread; null on failure.
  QImage renderPicture();
  void paintOnPrinter(QPrinter* printer, const QImage& picture);

  struct PrintingHandlerImpl;
  std::unique_ptr<PrintingHandlerImpl> d;
};

}  // namespace mtr::ui::common
