/*
 * Makes the canvas's payload types known to Qt by their qualified names, so that a lookup by name
 * finds them.
 */
#include "ui/model/canvastypes.h"

#include <mutex>

namespace mtr::ui::common {

void registerCanvasMetaTypes() {
  static std::once_flag once;
  // A thread that arrives during the first call waits here, so it too returns with the names
  // registered.
  std::call_once(once, [] {
    qRegisterMetaType<app::CanvasColorType>("mtr::app::CanvasColorType");
    qRegisterMetaType<app::MaskMode>("mtr::app::MaskMode");
    qRegisterMetaType<app::BatchImageData>("mtr::app::BatchImageData");
    qRegisterMetaType<ActiveCropSide>("mtr::ui::common::ActiveCropSide");
    qRegisterMetaType<CanvasNavigationData>("mtr::ui::common::CanvasNavigationData");
    qRegisterMetaType<orv::image::OvDownsampleFactor>("orv::image::OvDownsampleFactor");
    qRegisterMetaType<RenderLayerData>("mtr::ui::common::RenderLayerData");
  });
}

}  // namespace mtr::ui::common
