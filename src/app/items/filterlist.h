#pragma once

#include <QDomElement>

#include <vector>

#include "app/items/abstractfilteritem.h"
#include "app/items/renderitemlist.h"

namespace mtr::app {

struct FilterListTraits {
  using Item = AbstractFilterItem;
  static constexpr const char* kElementName = "filterList";
  static constexpr const char* kInvalidTagMessage = "%1 is not a valid filter";
  static constexpr int kNotFound = kMtNoFilterItem;
  static FilterItemPtr create(const QString& tag);
};

// A layer's filters in the order in which they run; the panels reorder them.
class FilterList : public RenderItemList<FilterListTraits> {
public:
  using RenderItemList::item;
  using RenderItemList::moveDown;
  using RenderItemList::moveUp;
  using RenderItemList::sortByTypeOrder;
};

// The filter type numbers of `element`'s children in document order; children
// with other tags are skipped. The legacy converters restore an old order with
// it and sortByTypeOrder.
std::vector<int> readLegacyFilterOrder(const QDomElement& element);

}  // namespace mtr::app
