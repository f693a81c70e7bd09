/*
 * Gathers what is known of the current foreground photo in stages, returning what it has as soon
 * as a stage is lacking. Callers therefore test the layer, the size or the placed flag rather than
 * expect an error. The two lookups below take the settings found this way and pick one typed item
 * out of their lists.
 */
#include "ui/canvas/foregroundplacement.h"

#include "app/items/cropkeyitem.h"
#include "app/items/filterlist.h"
#include "app/items/keylist.h"
#include "app/items/shadowcastfilteritem.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/layergeometry.h"

namespace mtr::ui::common {

ForegroundPlacement currentForegroundPlacement(const std::shared_ptr<app::Project>& project) {
  ForegroundPlacement placement;
  if (!project) return placement;
  const app::Canvas& canvas = project->canvas();
  // Set before the first layer check, so the early returns after it still carry the canvas
  // transform.
  placement.transform = canvas.transform();
  const auto layers = project->layerManager();
  if (!layers || layers->currentForegroundId().isNull()) return placement;
  placement.layer = layers->foregroundLayer(layers->currentForegroundId());
  if (!placement.layer) return placement;
  placement.settings = layers->currentForegroundSettings();
  placement.size = placement.layer->size();
  if (!placement.settings || placement.size.width() < 0 || placement.size.height() < 0) return placement;
  const auto item = app::transformationItemOf(placement.settings->transformList());
  if (!item) return placement;
  QTransform layer;
  app::buildLayerTransform(item.get(), unsigned(placement.size.width()), unsigned(placement.size.height()),
                           unsigned(std::max(0, canvas.width())), unsigned(std::max(0, canvas.height())), layer,
                           orv::image::OvDownsampleFull);
  // Qt applies the left factor first: with a layer scale of 2 and a canvas shift of 10, photo x 5
  // becomes 10, then 20.
  placement.transform = layer * placement.transform;
  placement.placed = true;
  return placement;
}

std::shared_ptr<app::CropKeyItem> cropKeyItemOf(const app::ForegroundImageLayerSettingsPtr& settings) {
  if (!settings) return nullptr;
  std::shared_ptr<app::AbstractKeyItem> item;
  // item() returns 0 when it finds the entry; a found entry of another type ends as null through
  // the cast.
  if (settings->keyList().item(app::kCropKeyItem, item) != 0) return nullptr;
  return std::dynamic_pointer_cast<app::CropKeyItem>(item);
}

std::shared_ptr<app::ShadowCastFilterItem> shadowCastFilterOf(const app::ForegroundImageLayerSettingsPtr& settings) {
  if (!settings) return nullptr;
  std::shared_ptr<app::AbstractFilterItem> item;
  if (settings->filterList().item(app::kShadowCastFilterItem, item) != 0) return nullptr;
  return std::dynamic_pointer_cast<app::ShadowCastFilterItem>(item);
}

}  // namespace mtr::ui::common
