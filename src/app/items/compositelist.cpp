/*
 * Ties the composite list to the item factory, which turns a tag into an item or into a type
 * number.
 */
#include "app/items/compositelist.h"

#include "app/items/renderitemfactory.h"

namespace mtr::app {

CompositeItemPtr CompositeListTraits::create(const QString& tag) { return createCompositeItem(tag); }

std::vector<int> readLegacyCompositeOrder(const QDomElement& element) {
  std::vector<int> order;
  for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
    const int type = compositeItemTypeOfTag(child.tagName());
    // Type 0 is valid, so only negative numbers are skipped. A repeated tag is kept each time.
    if (type >= 0) order.push_back(type);
  }
  return order;
}

}  // namespace mtr::app
