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
// its background at full size, printed at its physical size when it fits the
// page and scaled to fit otherwise. The panel factory owns one for the run,
// so the printer keeps the user's page between prints.
class PrintingHandler : public QObject, public AbstractPrintingHandler {
  Q_OBJECT
public:
  PrintingHandler(std::shared_ptr<MattoraModel> model, QObject* parent = nullptr);
  ~PrintingHandler() override;

  void setResolution(int dpi) override;
  void setOrientation(int orientation) override;
  void setPageSize(int pageSize) override;

  void pageSetup() override;
  void printPreview(const QSize& area) override;
  bool printCanvas() override;

  QPrinter* printer() const;

  // Where a picture of `imageSize` pixels at `dpi` lands on a page of
  // `pageRect` (device pixels at `deviceDpi`): its physical size, centred,
  // when it fits; else scaled to fit, centred, keeping its proportions.
  static QRectF placement(const QSize& imageSize, int dpi, const QRectF& pageRect, int deviceDpi);

private:
  // Renders the picture off the GUI thread; null on failure.
  QImage renderPicture();
  void paintPicture(QPrinter* printer, const QImage& picture);

  struct PrintingHandlerImpl;
  std::unique_ptr<PrintingHandlerImpl> d;
};

}  // namespace mtr::ui::common
