/*
 * Turns changes of the document's layers and renders into notification records. The posting
 * methods end in postDocumentRecord, which puts the document's id on the record. The fit methods
 * first move the layers through LayerFitting and then decide whether to post: a record goes out
 * when posting is asked for and either the transformation changed or the cache type is final.
 */
#include "ui/model/mattoramodel.h"

#include <utility>

#include "ui/model/layerfitting.h"
#include "ui/model/mtrdocument.h"

namespace mtr::ui::common {

namespace {

// Render stages to rebuild from: a changed fit moves the layer, so its
// transform and everything after it are redone; composite effects leave
// every layer's own result alone.
constexpr int kStageTransform = 2;
constexpr int kStageCompositeOnly = 5;
// The fit value of a layer placed by hand.
constexpr int kFitNone = 3;

}  // namespace

// Both pointers may be empty, and the methods that call through them check first; fitting stays
// empty until setLayerFitting.
struct MattoraModelImpl {
  std::shared_ptr<MtrDocument> document;
  std::shared_ptr<LayerFitting> fitting;
};

MattoraModel::MattoraModel(std::shared_ptr<MtrDocument> document)
    : d(std::make_unique<MattoraModelImpl>()) {
  d->document = std::move(document);
}

MattoraModel::~MattoraModel() = default;

const std::shared_ptr<MtrDocument>& MattoraModel::document() const { return d->document; }

std::shared_ptr<app::Project> MattoraModel::project() const {
  if (!d->document) return {};
  return d->document->project();
}

void MattoraModel::setLayerFitting(std::shared_ptr<LayerFitting> fitting) { d->fitting = std::move(fitting); }

const std::shared_ptr<LayerFitting>& MattoraModel::layerFitting() const { return d->fitting; }

// Without a document the record still goes out, under a null id.
void MattoraModel::postDocumentRecord(DataField field, QVariant value) {
  const QUuid id = d->document ? d->document->id() : QUuid();
  notify(Notification(DataTypeDocument, id, field, std::move(value), kFinal));
}

void MattoraModel::notifyLayerRenderChanged(const RenderLayerData& data) {
  postDocumentRecord(DataFieldLayerRenderChanged, QVariant::fromValue(data));
}

void MattoraModel::notifyForegroundRenderChanged(int cacheType) {
  postDocumentRecord(DataFieldForegroundRenderChanged,
                     QVariant::fromValue(RenderLayerData(LayerTypeForeground, kStageCompositeOnly, cacheType)));
}

void MattoraModel::notifyCompositeRenderChanged(int cacheType) {
  postDocumentRecord(DataFieldCompositeRenderChanged,
                     QVariant::fromValue(RenderLayerData(LayerTypeForeground, kStageCompositeOnly, cacheType)));
}

void MattoraModel::notifyLayerRenderUpdated(const RenderLayerData& data) {
  postDocumentRecord(DataFieldLayerRenderUpdated, QVariant::fromValue(data));
}

void MattoraModel::notifyCompositeInvalid() { postDocumentRecord(DataFieldCompositeInvalid, QVariant()); }

void MattoraModel::notifyAlphaMasksInvalid(const QUuid& layerId) {
  postDocumentRecord(DataFieldAlphaMasksInvalid, layerId.isNull() ? QVariant() : QVariant::fromValue(layerId));
}

// The fit is applied even when post is false, so an answer of false does not mean that the overlay
// stayed where it was.
bool MattoraModel::notifyOverlayFitChanged(int cacheType, bool post) {
  const std::shared_ptr<app::Project> current = project();
  const std::shared_ptr<LayerFitting> fitting = d->fitting;
  if (!current || !fitting) return false;
  const std::optional<int> fit = fitting->overlayFit(current);
  // An overlay placed by hand returns before applyLayerFit, which keeps its position.
  if (!fit || *fit == kFitNone) return false;
  const bool changed = fitting->applyLayerFit(current, *fit);
  // With a cache type other than final, an unchanged fit posts nothing; with the final one it
  // posts all the same.
  if (!(changed || cacheType == CacheTypeFinal) || !post) return false;
  const RenderLayerData data(LayerTypeOverlay, kStageTransform, cacheType);
  notifyLayerRenderChanged(data);
  notifyLayerRenderUpdated(data);
  return true;
}

// Has no test for kFitNone, unlike the overlay's method: the layer's own fit item is left to
// applyLayerFit.
bool MattoraModel::notifyLayerFitChanged(const std::shared_ptr<app::ImageLayer>& layer, int cacheType, bool post) {
  const std::shared_ptr<app::Project> current = project();
  const std::shared_ptr<LayerFitting> fitting = d->fitting;
  if (!current || !fitting) return false;
  const bool changed = fitting->applyLayerFit(current, layer);
  if (!(changed || cacheType == CacheTypeFinal) || !post) return false;
  const RenderLayerData data(LayerTypeImage, kStageTransform, cacheType);
  notifyLayerRenderChanged(data);
  notifyLayerRenderUpdated(data);
  return true;
}

// For three image layers of which two moved, a non-final cache type posts two layer changes and a
// final one three; either way a single composite change follows.
void MattoraModel::notifyAllLayersFitChanged(int cacheType, bool post) {
  const std::shared_ptr<app::Project> current = project();
  const std::shared_ptr<LayerFitting> fitting = d->fitting;
  if (!current || !fitting) return;
  bool posted = false;
  // imageLayers returns its vector by value, so the walk keeps its own list, and the layers in it
  // alive, whatever the posts set off.
  for (const LayerFitting::Layer& entry : fitting->imageLayers(current)) {
    if (entry.kind != LayerTypeImage) continue;
    const bool changed = fitting->applyLayerFit(current, entry.layer);
    if ((changed || cacheType == CacheTypeFinal) && post) {
      notifyLayerRenderChanged(RenderLayerData(LayerTypeImage, kStageTransform, cacheType));
      posted = true;
    }
  }
  // One re-composite for the whole walk, not one per layer.
  if (posted && post) notifyCompositeRenderChanged(cacheType);
}

}  // namespace mtr::ui::common
