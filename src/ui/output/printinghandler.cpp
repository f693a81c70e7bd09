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
#include "app/project/imagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "ui/base/prompter.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"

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

void PrintingHandler::setResolution(int dpi) { d->printer->setResolution(dpi); }

void PrintingHandler::setOrientation(int orientation) {
  d->printer->setPageOrientation(orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void PrintingHandler::setPageSize(int pageSize) {
  d->printer->setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(pageSize)));
}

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
  QPrintPreviewDialog dialog(d->printer.get(), dialogParent(d->model.lock()));
  dialog.resize(area.width() * 3 / 4, area.height() * 9 / 10);
  QImage picture;
  bool rendered = false;
  connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
    // The preview repaints on every zoom; the picture is made once.
    if (!rendered) {
      picture = renderPicture();
      rendered = true;
    }
    paintPicture(target, picture);
  });
  prompter().exec(&dialog);
}

bool PrintingHandler::printCanvas() {
  const QImage picture = renderPicture();
  if (picture.isNull()) return false;
  QPrintDialog dialog(d->printer.get(), dialogParent(d->model.lock()));
  if (prompter().exec(&dialog) == QDialog::Accepted) paintPicture(d->printer.get(), picture);
  return true;
}

QRectF PrintingHandler::placement(const QSize& imageSize, int dpi, const QRectF& pageRect, int deviceDpi) {
  if (imageSize.isEmpty() || pageRect.isEmpty() || deviceDpi <= 0) return QRectF();
  QSizeF size(imageSize);
  if (dpi > 0) size *= double(deviceDpi) / dpi;
  if (size.width() > pageRect.width() || size.height() > pageRect.height() || dpi <= 0) {
    size.scale(pageRect.size(), Qt::KeepAspectRatio);
  }
  QRectF target(QPointF(), size);
  target.moveCenter(pageRect.center());
  return target;
}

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

  int result = 0;
  std::unique_ptr<app::RenderProcessor> copy = renderer->detachedCopy(&result);
  if (!copy) return QImage();

  model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldJobRunning, true));
  QImage picture;
  app::OutputWriteBack writeBack;
  const app::ColorProfileManager* colors = document->colorProfileManager().get();
  // A full-size render takes seconds: it runs on a worker over its own copy
  // of the document while the window keeps painting.
  QEventLoop loop;
  std::thread worker([&] {
    result = copy->renderOutput(colors, foregroundId, backgroundId, picture, &writeBack);
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  if (result == 0) app::applyOutputWriteBack(project, document->colorProfileManager().get(), writeBack);
  model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldJobRunning, false));
  return result == 0 ? picture : QImage();
}

void PrintingHandler::paintPicture(QPrinter* printer, const QImage& picture) {
  if (picture.isNull()) return;
  int dpi = 0;
  if (const std::shared_ptr<MattoraModel> model = d->model.lock()) {
    if (const std::shared_ptr<app::Project> project = model->project()) dpi = project->canvas().dpi();
  }
  QPainter painter(printer);
  const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
  const QRectF target = placement(picture.size(), dpi, QRectF(QPointF(), page.size()), printer->resolution());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, picture);
}

}  // namespace mtr::ui::common
