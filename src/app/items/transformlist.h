/*
 * Supplies the generic render item list with what is particular to transforms: the item type, the
 * XML names, the error code and the way to create an item.
 */
#pragma once

#include "app/items/abstracttransformitem.h"
#include "app/items/renderitemlist.h"

namespace mtr::app {

struct TransformListTraits {
  using Item = AbstractTransformItem;
  static constexpr const char* kElementName = "transformList";
  // %1 is a placeholder for the offending tag.
  static constexpr const char* kInvalidTagMessage = "%1 is not a valid transform";
  static constexpr int kNotFound = kMtNoTransformItem;
  static TransformItemPtr create(const QString& tag);
};

// A layer's placement (type 0) and fit (type 1) items.
class TransformList : public RenderItemList<TransformListTraits> {
public:
  using RenderItemList::item;
};

}  // namespace mtr::app
