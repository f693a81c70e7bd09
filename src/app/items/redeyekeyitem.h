#pragma once

#include <memory>
#include <vector>

#include "app/items/abstractkeyitem.h"
#include "imaging/core/eyeregion.h"

namespace mtr::app {

// Red-eye correction of a foreground photo. The eye list is runtime data:
// the render pipeline puts the current photo's eyes into it before it builds
// the chain; it is copied with the item and never saved. The parameters live
// in a private record that a copy duplicates, never shares.
class RedEyeKeyItem : public AbstractKeyItem {
public:
  RedEyeKeyItem();
  RedEyeKeyItem(const RedEyeKeyItem& other);
  RedEyeKeyItem& operator=(const RedEyeKeyItem& other);
  ~RedEyeKeyItem() override;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kRedEyeKeyItem; }
  int apply(orv::image::OvImageKeyer& keyer, double sizeScale) const override;
  void cloneInto(std::vector<KeyItemPtr>& items) const override;

  bool isAutoDetect() const;
  void setAutoDetect(bool value);
  std::vector<orv::image::EyeRegion>& eyes();
  const std::vector<orv::image::EyeRegion>& eyes() const;

private:
  struct RedEyeKeyItem_Impl;
  std::shared_ptr<RedEyeKeyItem_Impl> d;
};

}  // namespace mtr::app
