#pragma once

#include <memory>

#include "app/items/abstractfilteritem.h"

namespace mtr::app {

// Stretches the picture's brightness range found from its histogram;
// threshold sets how much of the histogram's ends is ignored, blendWithOriginal
// how much of the unfiltered picture stays.
// The parameters live in a private record that a copy duplicates.
class AutoContrastFilterItem : public AbstractFilterItem {
public:
  AutoContrastFilterItem();
  AutoContrastFilterItem(const AutoContrastFilterItem& other);
  AutoContrastFilterItem& operator=(const AutoContrastFilterItem& other);
  ~AutoContrastFilterItem() override;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kAutoContrastFilterItem; }
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

  double threshold() const;
  double blendWithOriginal() const;
  void setThreshold(double value);
  void setBlendWithOriginal(double value);

private:
  struct AutoContrastFilterItem_Impl;
  std::shared_ptr<AutoContrastFilterItem_Impl> d;
};

}  // namespace mtr::app
