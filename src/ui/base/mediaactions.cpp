#include "ui/base/mediaactions.h"

#include "app/project/imagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/notificationvocabulary.h"

namespace mtr::ui::common {

namespace {

std::shared_ptr<app::LayerManager> layerManagerOf(const std::shared_ptr<MattoraModel>& model) {
  if (!model) return {};
  const auto project = model->project();
  return project ? project->layerManager() : nullptr;
}

void postRemoved(const std::shared_ptr<MattoraModel>& model, int dataType, const QUuid& id) {
  model->notifyRemoved(Notification(DataType(dataType), id, DataFieldObject, QVariant(), NotificationModel::kFinal));
}

}  // namespace

void removeImageLayer(const std::shared_ptr<MattoraModel>& model, const QUuid& id, int dataType) {
  const auto layers = layerManagerOf(model);
  if (!layers) return;
  switch (dataType) {
    case DataTypeForegroundLayer:
      postRemoved(model, dataType, id);
      layers->removeForegroundLayer(id);
      break;
    case DataTypeBackgroundLayer:
    case DataTypeOverlayLayer:
    case DataTypeImageLayer:
      postRemoved(model, dataType, id);
      layers->removeImageLayer(id);
      break;
    default:
      break;
  }
}

void clearLayerImage(const std::shared_ptr<MattoraModel>& model, const QUuid& id) {
  const auto layers = layerManagerOf(model);
  if (!layers) return;
  const auto layer = layers->imageLayer(id);
  if (!layer) return;
  postRemoved(model, DataTypeImageLayer, id);
  layer->clearImage();
}

}  // namespace mtr::ui::common
