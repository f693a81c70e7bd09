#pragma once

#include <memory>

#include "app/items/abstractfilteritem.h"

namespace mtr::app {

// Edge-preserving blur: direction 0..3 chooses the passes, iterations repeats
// them, blur and threshold set its reach and the edge strength it keeps.
// The parameters live in a private record that a copy duplicates.
class BilateralBlurFilterItem : public AbstractFilterItem {
public:
  BilateralBlurFilterItem();
  BilateralBlurFilterItem(const BilateralBlurFilterItem& other);
  BilateralBlurFilterItem& operator=(const BilateralBlurFilterItem& other);
  ~BilateralBlurFilterItem() override;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kBilateralBlurFilterItem; }
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

  int direction() const;
  int iterations() const;
  double blur() const;
  double threshold() const;
  void setDirection(int value);
  void setIterations(int value);
  void setBlur(double value);
  void setThreshold(double value);

private:
  struct BilateralBlurFilterItem_Impl;
  std::shared_ptr<BilateralBlurFilterItem_Impl> d;
};

}  // namespace mtr::app
