#pragma once

#include <QRect>

#include <memory>
#include <vector>

#include "app/items/abstractrenderitem.h"

namespace orv::image {
class OvImageProcessor;
}

namespace mtr::app {

// Type numbers of the composite family, as itemType() returns them.
enum CompositeItemType : int {
  kTintCompositeItem = 0,
  kVignetteCompositeItem = 1,
  kDepthOfFieldCompositeItem = 2,
  kSoftFocusCompositeItem = 3,
  kThreeStripColorCompositeItem = 4,
  kBleachBypassCompositeItem = 5,
};

class AbstractCompositeItem;
using CompositeItemPtr = std::shared_ptr<AbstractCompositeItem>;

// A picture-wide effect run over the finished composite.
class AbstractCompositeItem : public AbstractRenderItem {
public:
  // The frame comes before the scale here, unlike the filters.
  virtual int apply(orv::image::OvImageProcessor& processor, const QRect& bounds, double sizeScale) const = 0;
  virtual void cloneInto(std::vector<CompositeItemPtr>& items) const = 0;

protected:
  using AbstractRenderItem::AbstractRenderItem;
};

}  // namespace mtr::app
