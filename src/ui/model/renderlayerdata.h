#pragma once

#include <QMetaType>

namespace mtr::ui::common {

// The kind of a layer, as render-invalidating records name it.
enum LayerType : int {
  LayerTypeBackground = 0,
  LayerTypeForeground = 1,
  LayerTypeOverlay = 2,
  LayerTypeImage = 3,
};

// Which render a change asks for: a released control wants the full-quality
// result, a dragged one only the quick preview level.
enum CacheType : int {
  CacheTypeFinal = 1000,
  CacheTypeInterim = 1001,
};

// The value of render-invalidating notifications: which layer kind, the first
// render stage to rebuild (1 key, 2 transform, 3 filter, 4 final, 5 only the
// composite) and the CacheType.
struct RenderLayerData {
  int layer = LayerTypeBackground;
  int stage = 0;
  int cacheType = CacheTypeFinal;

  RenderLayerData() = default;
  RenderLayerData(int layerKind, int renderStage, int cache)
      : layer(layerKind), stage(renderStage), cacheType(cache) {}

  friend bool operator==(const RenderLayerData& a, const RenderLayerData& b) {
    return a.layer == b.layer && a.stage == b.stage && a.cacheType == b.cacheType;
  }
  friend bool operator!=(const RenderLayerData& a, const RenderLayerData& b) { return !(a == b); }
};

}  // namespace mtr::ui::common

Q_DECLARE_METATYPE(mtr::ui::common::RenderLayerData)
