#include "ui/media/multipleimport.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layerlistview.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/media/mediatreewidget.h"
#include "ui/model/mtrdocument.h"
#include "ui/widgets/filemenu.h"

namespace mtr::ui::common {

namespace {

constexpr int kAllBorders = 15;

}  // namespace

struct MultipleImport::MultipleImportImpl {
  std::weak_ptr<MattoraModel> model;
  int dataType = DataTypeForegroundLayer;
  MediaTreeWidget* tree = nullptr;
};

MultipleImport::MultipleImport(const std::shared_ptr<MattoraModel>& model, int dataType, QWidget* parent)
    : QWidget(parent), d(std::make_unique<MultipleImportImpl>()) {
  d->model = model;
  d->dataType = dataType;
  d->tree = new MediaTreeWidget(model, DataType(dataType), MediaTreeWidget::kToolsetImport, this);
  if (model) d->tree->setModel(model, {DataType(dataType)});

  auto* placard = new Placard(kAllBorders, this);
  placard->setBorderColor(QColor(77, 77, 77));
  auto* framed = new QHBoxLayout(placard);
  framed->setContentsMargins(1, 1, 1, 1);
  framed->addWidget(d->tree);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(10, 10, 10, 10);
  page->setSpacing(0);
  page->addWidget(placard);
}

MultipleImport::~MultipleImport() {
  if (const auto model = d->model.lock()) model->removeObserver(d->tree);
}

int MultipleImport::dataType() const { return d->dataType; }
MediaTreeWidget* MultipleImport::tree() const { return d->tree; }

void MultipleImport::removed(const Notification&) {}

void MultipleImport::notified(const Notification& n) {
  const auto model = d->model.lock();
  const auto project = model ? model->project() : nullptr;
  if (!project || n.type != DataTypeApplication) return;
  const bool foreground = d->dataType == DataTypeForegroundLayer;
  switch (int(n.field)) {
  case DataFieldProjectOpened: {
    // The list learns the document's view settings for its kind.
    const auto layers = project->layerManager();
    int viewType = 0, arrangedBy = 0, sortOrder = 0;
    if (foreground) {
      const auto list = layers->foregroundLayerList();
      viewType = list->viewType();
      arrangedBy = list->arrangedBy();
      sortOrder = list->sortOrder();
    } else {
      const auto list = layers->imageLayerList();
      viewType = list->viewType();
      arrangedBy = list->arrangedBy();
      sortOrder = list->sortOrder();
    }
    const QUuid id = model->document() ? model->document()->id() : QUuid();
    const DataType type = DataType(d->dataType);
    model->notify(Notification(type, id, DataFieldListViewType,
                               QVariant::fromValue(static_cast<app::TreeViewType>(viewType)), 1));
    model->notify(Notification(type, id, DataFieldListArrangedBy,
                               QVariant::fromValue(static_cast<app::ArrangedBySorting>(arrangedBy)), 1));
    model->notify(Notification(type, id, DataFieldListSortOrder,
                               QVariant::fromValue(static_cast<Qt::SortOrder>(sortOrder)), 1));
    break;
  }
  case DataFieldHotFolderSettings:
    if (foreground) d->tree->populate();
    break;
  case DataFieldForegroundColorManagement:
    if (foreground) d->tree->reloadCurrentForeground();
    break;
  case DataFieldBackgroundColorManagement:
    if (!foreground) d->tree->reloadCurrentBackground();
    break;
  default: break;
  }
}

void MultipleImport::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  painter.fillRect(rect(), QColor(48, 48, 48));
}

}  // namespace mtr::ui::common
