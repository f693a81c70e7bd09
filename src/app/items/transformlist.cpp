/*
 * Connects the transform list to the factory that builds items by tag.
 */
#include "app/items/transformlist.h"

#include "app/items/renderitemfactory.h"

namespace mtr::app {

TransformItemPtr TransformListTraits::create(const QString& tag) { return createTransformItem(tag); }

}  // namespace mtr::app
