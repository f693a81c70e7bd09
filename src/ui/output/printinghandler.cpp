#include "ui/output/printinghandler.h"

#include <QEventLoop>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QWidget>

#include <thread>

#include "app/color/colorprofilemanager.h"
#include "app/project/canvas.h"
#include "app/project/imagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "ui/base/prompter.h"
#include "ui/base/theme.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/output/exportcopy.h"
#include "ui/output/exporthandler.h"

namespace mtr::ui::common {

struct PrintingHandler::PrintingHandlerImpl {
  std::weak_ptr<MattoraModel> model;
  std::unique_ptr<QPrinter> printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
};

PrintingHandler::PrintingHandler(std::shared_ptr<MattoraModel> model, QObject* parent)
    : QObject(parent), d(std::make_unique<PrintingHandlerImpl>()) {
  d->model = model;
}

PrintingHandler::~PrintingHandler() = default;

QPrinter* PrintingHandler::printer() const { return d->printer.get(); }

void PrintingHandler::setResolution(int dpi) {
  // A photo that names no resolution sizes its canvas with 0 dpi; a printer
  // told 0 dpi has no page to paint on and prints blank sheets.
  if (dpi >= 1) d->printer->setResolution(dpi);
}

void PrintingHandler::setOrientation(int orientation) {
  d->printer->setPageOrientation(orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void PrintingHandler::setPageSize(int pageSize) {
  d->printer->setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(pageSize)));
}

void PrintingHandler::setDocumentName(const QString& name) { d->printer->setDocName(name); }

namespace {

QWidget* dialogParent(const std::shared_ptr<MattoraModel>& model) {
  return model && model->document() ? model->document()->mainWindow() : nullptr;
}

}  // namespace

void PrintingHandler::pageSetup() {
  QPageSetupDialog dialog(d->printer.get(), dialogParent(d->model.lock()));
  prompter().exec(&dialog);
}

void PrintingHandler::printPreview(const QSize& area) {
  // Made once, before the preview opens (it repaints on every zoom): a
  // picture that cannot be made, a photo that cannot be read say, is said
  // so rather than previewed as a blank page.
  const QImage picture = renderPicture();
  if (picture.isNull()) {
    prompter().warning(dialogParent(d->model.lock()), tr("Could not create the image for printing."));
    return;
  }
  QPrintPreviewDialog dialog(d->printer.get(), dialogParent(d->model.lock()));
  dialog.setWindowTitle(tr("Print Preview"));
  dialog.setWindowFlags((dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMinimizeButtonHint |
                        Qt::WindowMaximizeButtonHint);
  dialog.resize(int(0.75 * area.width()), int(0.9 * area.height()));
  setApplicationWindowIcon(&dialog);
  connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
          [&](QPrinter* target) { paintOnPrinter(target, picture); });
  prompter().exec(&dialog);
}

bool PrintingHandler::printCanvas() {
  const QImage picture = renderPicture();
  if (picture.isNull()) return false;
  QPrintDialog dialog(d->printer.get(), dialogParent(d->model.lock()));
  if (prompter().exec(&dialog) == QDialog::Accepted) paintOnPrinter(d->printer.get(), picture);
  return true;
}

double PrintingHandler::printFactor(int printerDpi, int canvasDpi) {
  return canvasDpi >= 1 ? double(printerDpi) / canvasDpi : 1.0;
}

QRect PrintingHandler::placement(const QSize& size, double factor, const QSize& page, const QPoint& margins) {
  if (size.isEmpty() || page.isEmpty()) return QRect();
  const int pw = page.width();
  const int ph = page.height();
  QSize placed = size.scaled(QSize(qRound(size.width() * factor), qRound(size.height() * factor)),
                             Qt::KeepAspectRatio);
  const int dx = qRound(0.05 * pw);
  const int dy = qRound(0.05 * ph);
  const bool clearlySmaller = placed.width() <= pw - dx && placed.height() <= ph - dy;
  const bool clearlyLarger = placed.width() >= pw + dx && placed.height() >= ph + dy;
  double x = 0.0;
  double y = 0.0;
  if (!clearlySmaller && !clearlyLarger) {
    placed = size.scaled(page, Qt::KeepAspectRatioByExpanding);
    x = (pw - placed.width()) / 2.0;
    y = (ph - placed.height()) / 2.0;
  }
  return QRect(int(x + margins.x()), int(y + margins.y()), placed.width(), placed.height());
}

namespace {

// The output's bracket around a print render: the canvas pauses and the
// caches make room while the picture is made, and all comes back after.
class PrintRenderScope {
public:
  PrintRenderScope(std::shared_ptr<MattoraModel> model, std::shared_ptr<app::RenderProcessor> renderer)
      : m_model(std::move(model)), m_renderer(std::move(renderer)) {
    m_model->notify(Notification(DataTypeForegroundLayer, m_model->document()->id(), DataFieldJobRunning, true));
    m_renderer->clearCaches();
  }
  ~PrintRenderScope() {
    m_renderer->rebuildCaches();
    m_model->notify(Notification(DataTypeForegroundLayer, m_model->document()->id(), DataFieldJobRunning, false));
    m_model->notifyForegroundRenderChanged(1001);
    m_model->notifyCompositeRenderChanged(1000);
  }
  PrintRenderScope(const PrintRenderScope&) = delete;
  PrintRenderScope& operator=(const PrintRenderScope&) = delete;

private:
  std::shared_ptr<MattoraModel> m_model;
  std::shared_ptr<app::RenderProcessor> m_renderer;
};

// The print render takes no input for seconds while the window goes on
// painting; the busy cursor tells the user the program is working, not stuck.
class PrintBusyCursor {
public:
  PrintBusyCursor() { setOrChangeOverrideCursorShape(Qt::BusyCursor); }
  ~PrintBusyCursor() { restoreOverrideCursor(); }
  PrintBusyCursor(const PrintBusyCursor&) = delete;
  PrintBusyCursor& operator=(const PrintBusyCursor&) = delete;
};

}  // namespace

QImage PrintingHandler::renderPicture() {
  const std::shared_ptr<MattoraModel> model = d->model.lock();
  if (!model || !model->document()) return QImage();
  const std::shared_ptr<MtrDocument>& document = model->document();
  const std::shared_ptr<app::Project> project = document->project();
  const std::shared_ptr<app::RenderProcessor> renderer = document->renderProcessor();
  if (!project || !renderer) return QImage();

  const std::shared_ptr<app::LayerManager> layers = project->layerManager();
  const QUuid foregroundId = layers->currentForegroundId();
  const std::shared_ptr<app::ImageLayer> background = layers->currentBackgroundLayer();
  const QUuid backgroundId = background ? background->id() : QUuid();

  // The worker reads a copy of the document and colours of its own: the
  // window's may change meanwhile.
  int result = 0;
  const std::shared_ptr<ExportCopy> copy =
      ExportCopy::take(*renderer, document->colorProfileManager(), {foregroundId}, &result);
  if (!copy) return QImage();

  const PrintBusyCursor busy;
  PrintRenderScope scope(model, renderer);
  QImage picture;
  app::OutputWriteBack writeBack;
  // A full-size render takes seconds: it runs on a worker over its own copy
  // of the document while the window keeps painting.
  QEventLoop loop;
  std::thread worker([&] {
    const std::shared_ptr<ExportHandler> handler = copy->made(&result);
    if (handler) result = handler->renderImage(foregroundId, backgroundId, picture, &writeBack);
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  if (result == 0) app::applyOutputWriteBack(project, document->colorProfileManager().get(), writeBack);
  return result == 0 ? picture : QImage();
}

void PrintingHandler::paintPicture(QPainter& painter, const QSize& page, const QPoint& margins, int printerDpi,
                                   const QImage& picture) {
  if (picture.isNull()) return;
  const std::shared_ptr<MattoraModel> model = d->model.lock();
  const std::shared_ptr<app::Project> project = model ? model->project() : nullptr;
  if (!project) return;
  const app::Canvas& canvas = project->canvas();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  // The picture's resolution is the one the export writes into its files and
  // the Canvas panel shows: for a canvas sized as a photo the photo's own,
  // not the resolution the canvas kept from before.
  const ExportHandler layout(project, nullptr, nullptr);
  int dpiX = 0;
  int dpiY = 0;
  layout.exportResolution(project->layerManager()->currentForegroundId(), dpiX, dpiY);
  const double factor = printFactor(printerDpi, dpiX);
  const int type = canvas.canvasDimensionType();
  if (canvas.printAsCard() && (type == 0 || type == 3)) {
    // The card's front turned a quarter onto its half of the sheet, the
    // rest of the sheet and the page left white.
    const QImage sheet = layout.layOutForCard(picture);
    painter.fillRect(QRect(QPoint(), page), Qt::white);
    painter.drawImage(placement(sheet.size(), factor, page, margins), sheet);
    return;
  }
  painter.drawImage(placement(picture.size(), factor, page, margins), picture);
}

void PrintingHandler::paintOnPrinter(QPrinter* printer, const QImage& picture) {
  if (picture.isNull()) return;
  printer->setFullPage(true);
  QPainter painter(printer);
  if (!painter.isActive()) return;
  const QRect page = painter.viewport();
  // The painter covers the whole paper; the margins the user set in the
  // page set-up still say where the printable area starts.
  const QMargins margins = printer->pageLayout().marginsPixels(printer->resolution());
  paintPicture(painter, page.size(), QPoint(margins.left(), margins.top()), printer->resolution(), picture);
}

}  // namespace mtr::ui::common
