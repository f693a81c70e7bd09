#pragma once

#include <memory>
#include <vector>

#include "app/items/abstractrenderitem.h"

namespace orv::image {
class OvImageKeyer;
}

namespace mtr::app {

// Type numbers of the key family, as itemType() returns them. 5 is unused.
enum KeyItemType : int {
  kYuvBlurKeyItem = 0,
  kAutoColorDifferenceKeyItem = 1,
  kSpillSuppressionKeyItem = 2,
  kCropKeyItem = 3,
  kLightSpillKeyItem = 4,
  kAlphaSuperContrastKeyItem = 6,
  kAlphaBlurKeyItem = 7,
  kErodeKeyItem = 8,
  kAutoChromaKeyItem = 9,
  kRedEyeKeyItem = 10,
};

class AbstractKeyItem;
using KeyItemPtr = std::shared_ptr<AbstractKeyItem>;

// A keyer of a foreground's matte: adds its renderer to a keyer chain.
class AbstractKeyItem : public AbstractRenderItem {
public:
  // Appends the item's renderer to the chain; the chain's result (7 for a
  // parameter it refuses, in which case nothing is added).
  virtual int apply(orv::image::OvImageKeyer& keyer, double sizeScale) const = 0;
  // Appends a copy (same class, id, flags and parameters) to a key list's storage.
  virtual void cloneInto(std::vector<KeyItemPtr>& items) const = 0;

protected:
  using AbstractRenderItem::AbstractRenderItem;
};

}  // namespace mtr::app
