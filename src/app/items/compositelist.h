#pragma once

#include <QDomElement>

#include <vector>

#include "app/items/abstractcompositeitem.h"
#include "app/items/renderitemlist.h"

namespace mtr::app {

struct CompositeListTraits {
  using Item = AbstractCompositeItem;
  static constexpr const char* kElementName = "compositeList";
  static constexpr const char* kInvalidTagMessage = "%1 is not a valid composite";
  static constexpr int kNotFound = kMtNoCompositeItem;
  static CompositeItemPtr create(const QString& tag);
};

// A foreground's picture-wide effects, in the order in which they run.
class CompositeList : public RenderItemList<CompositeListTraits> {
public:
  using RenderItemList::moveDown;
  using RenderItemList::moveUp;
  using RenderItemList::sortByTypeOrder;
};

// The composite type numbers of `element`'s children in document order;
// children with other tags are skipped.
std::vector<int> readLegacyCompositeOrder(const QDomElement& element);

}  // namespace mtr::app
