#pragma once

#include "app/items/abstractcompositeitem.h"
#include "app/items/depthoffielditem.h"

namespace mtr::app {

// Depth of field over the finished picture, drawn by the render pipeline in
// a stage of its own, so apply adds nothing.
class DepthOfFieldCompositeItem : public DepthOfFieldItem<AbstractCompositeItem> {
public:
  DepthOfFieldCompositeItem() : DepthOfFieldItem(false, true) {}

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kDepthOfFieldCompositeItem; }
  int apply(orv::image::OvImageProcessor& processor, const QRect& bounds, double sizeScale) const override;
  void cloneInto(std::vector<CompositeItemPtr>& items) const override;
};

}  // namespace mtr::app
