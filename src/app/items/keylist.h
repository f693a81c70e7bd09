#pragma once

#include "app/items/abstractkeyitem.h"
#include "app/items/renderitemlist.h"

namespace mtr::app {

struct KeyListTraits {
  using Item = AbstractKeyItem;
  static constexpr const char* kElementName = "keyList";
  static constexpr const char* kInvalidTagMessage = "%1 is not a valid key";
  static constexpr int kNotFound = kMtNoKeyItem;
  static KeyItemPtr create(const QString& tag);
};

// A foreground's keyers, in the order in which they act. It has no move
// operations: the order is the one found in the file.
class KeyList : public RenderItemList<KeyListTraits> {
public:
  using RenderItemList::item;
};

}  // namespace mtr::app
