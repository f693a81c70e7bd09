#pragma once

#include <QUuid>
#include <QVariant>

#include <memory>

#include "ui/model/commonmodel.h"
#include "ui/model/renderlayerdata.h"

namespace mtr::app {
class ImageLayer;
class Project;
}  // namespace mtr::app

namespace mtr::ui::common {

class LayerFitting;
class MtrDocument;
struct MattoraModelImpl;

// The model of the Edit screen: gives the panels, the canvas and the photo
// lists the current document and project, and carries every notification
// about the document, its layers, masks and text items. The posting
// operations below send data type 1109 with the document's id and state 1.
class MattoraModel : public CommonModel, public std::enable_shared_from_this<MattoraModel> {
public:
  // Keeps `document` for the model's lifetime.
  explicit MattoraModel(std::shared_ptr<MtrDocument> document);
  ~MattoraModel() override;

  const std::shared_ptr<MtrDocument>& document() const;
  // The document's current project, read afresh on every call; empty when
  // there is none.
  std::shared_ptr<app::Project> project() const;

  // The fitting services the fit operations use; without them (or without a
  // project) those operations fit nothing, post nothing and answer false.
  void setLayerFitting(std::shared_ptr<LayerFitting> fitting);
  const std::shared_ptr<LayerFitting>& layerFitting() const;

  // 1305 with `data`.
  void notifyLayerRenderChanged(const RenderLayerData& data);
  // 1306 with {foreground, composite only, cacheType}.
  void notifyForegroundRenderChanged(int cacheType);
  // 1309 with {foreground, composite only, cacheType}.
  void notifyCompositeRenderChanged(int cacheType);
  // 1308 with `data`.
  void notifyLayerRenderUpdated(const RenderLayerData& data);
  // 1310, no value.
  void notifyCompositeInvalid();
  // 1311 with the layer's id, or no value (every layer) for a null id.
  void notifyAlphaMasksInvalid(const QUuid& layerId);

  // Fits the overlay by its fit setting (none when it is placed by hand) and,
  // when the fit changed or the value is final and `post` is set, posts 1305
  // then 1308 with {overlay, transform, cacheType}; answers whether it posted.
  bool notifyOverlayFitChanged(int cacheType, bool post);
  // The same for one image layer, with {image layer, transform, cacheType}.
  bool notifyLayerFitChanged(const std::shared_ptr<app::ImageLayer>& layer, int cacheType, bool post);
  // Fits every plain image layer (kind 3) in list order, posting 1305 for
  // each under the same rule, and one composite change after the walk when
  // anything was posted.
  void notifyAllLayersFitChanged(int cacheType, bool post);

private:
  void postDocumentRecord(DataField field, QVariant value);

  std::unique_ptr<MattoraModelImpl> d;
};

}  // namespace mtr::ui::common
