/*
 * Connects KeyListTraits to createKeyItem, which makes a key item from its tag.
 */
#include "app/items/keylist.h"

#include "app/items/renderitemfactory.h"

namespace mtr::app {

KeyItemPtr KeyListTraits::create(const QString& tag) { return createKeyItem(tag); }

}  // namespace mtr::app
