/*
 * Ties the filter list to the item factory, which turns a tag into a filter or into a type number.
 */
#include "app/items/filterlist.h"

#include "app/items/renderitemfactory.h"

namespace mtr::app {

FilterItemPtr FilterListTraits::create(const QString& tag) { return createFilterItem(tag); }

std::vector<int> readLegacyFilterOrder(const QDomElement& element) {
  std::vector<int> order;
  for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
    const int type = filterItemTypeOfTag(child.tagName());
    // A negative number marks a tag that is no filter; 0 is a real type and is kept.
    if (type >= 0) order.push_back(type);
  }
  return order;
}

}  // namespace mtr::app
