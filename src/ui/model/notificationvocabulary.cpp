/*
 * Maps a layer kind to its record data type through a switch, as the two numberings run
 * differently: 0 gives 1103 but 1 gives 1102.
 */
#include "ui/model/notificationvocabulary.h"

#include "ui/model/renderlayerdata.h"

namespace mtr::ui::common {

int dataTypeForLayerType(int layerType) {
  switch (layerType) {
    case LayerTypeBackground:
      return DataTypeBackgroundLayer;
    case LayerTypeForeground:
      return DataTypeForegroundLayer;
    case LayerTypeOverlay:
      return DataTypeOverlayLayer;
    case LayerTypeImage:
      return DataTypeImageLayer;
    default:
      return DataTypeNone;
  }
}

}  // namespace mtr::ui::common
