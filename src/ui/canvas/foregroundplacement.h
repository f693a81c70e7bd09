#pragma once

// The current foreground photo as the canvas items that sit on it see it:
// the photo, its settings, its image size and where the view shows it.

#include <QSize>
#include <QTransform>

#include <memory>

#include "app/project/foregroundimagelayersettings.h"

namespace mtr::app {
class CropKeyItem;
class ForegroundImageLayer;
class Project;
class ShadowCastFilterItem;
}  // namespace mtr::app

namespace mtr::ui::common {

struct ForegroundPlacement {
  std::shared_ptr<app::ForegroundImageLayer> layer;  // empty: no current foreground
  app::ForegroundImageLayerSettingsPtr settings;
  QSize size;
  // Photo pixels to view pixels: the canvas transform, followed by the
  // photo's own placement when it has one and its size is not negative.
  QTransform transform;
  bool placed = false;  // the photo's placement is part of `transform`
};

// Everything empty but the canvas transform when there is no current
// foreground (or no project at all).
ForegroundPlacement currentForegroundPlacement(const std::shared_ptr<app::Project>& project);

// The photo's crop key and shadow-cast filter, enabled or not; empty when
// the settings hold none.
std::shared_ptr<app::CropKeyItem> cropKeyItemOf(const app::ForegroundImageLayerSettingsPtr& settings);
std::shared_ptr<app::ShadowCastFilterItem> shadowCastFilterOf(const app::ForegroundImageLayerSettingsPtr& settings);

}  // namespace mtr::ui::common
