#pragma once

#include <memory>

#include "app/items/abstractfilteritem.h"

namespace mtr::app {

// Corrects a colour cast found from the picture's own histogram;
// threshold sets how much of the histogram's ends is ignored, blendWithOriginal
// how much of the unfiltered picture stays.
// The parameters live in a private record that a copy duplicates.
class AutoColorFilterItem : public AbstractFilterItem {
public:
  AutoColorFilterItem();
  AutoColorFilterItem(const AutoColorFilterItem& other);
  AutoColorFilterItem& operator=(const AutoColorFilterItem& other);
  ~AutoColorFilterItem() override;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kAutoColorFilterItem; }
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

  double threshold() const;
  double blendWithOriginal() const;
  void setThreshold(double value);
  void setBlendWithOriginal(double value);

private:
  struct AutoColorFilterItem_Impl;
  std::shared_ptr<AutoColorFilterItem_Impl> d;
};

}  // namespace mtr::app
