#pragma once

#include "app/items/abstractfilteritem.h"
#include "app/items/depthoffielditem.h"

namespace mtr::app {

// Depth of field of a background, drawn by the render pipeline in a stage of
// its own, so apply adds nothing to a processor chain.
class BackgroundDepthOfFieldFilterItem : public DepthOfFieldItem<AbstractFilterItem> {
public:
  BackgroundDepthOfFieldFilterItem();

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kBackgroundDepthOfFieldFilterItem; }
  // Adds nothing and succeeds.
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;
};

}  // namespace mtr::app
