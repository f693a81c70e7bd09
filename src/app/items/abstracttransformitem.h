#pragma once

#include <memory>
#include <vector>

#include "app/items/abstractrenderitem.h"

namespace mtr::app {

// Type numbers of the transform family, as itemType() returns them.
enum TransformItemType : int {
  kTransformationTransformItem = 0,
  kFitTransformItem = 1,
};

class AbstractTransformItem;
using TransformItemPtr = std::shared_ptr<AbstractTransformItem>;

// Where a layer's picture lies on the canvas: pure data, no renderer.
class AbstractTransformItem : public AbstractRenderItem {
public:
  virtual void cloneInto(std::vector<TransformItemPtr>& items) const = 0;

protected:
  using AbstractRenderItem::AbstractRenderItem;
};

}  // namespace mtr::app
