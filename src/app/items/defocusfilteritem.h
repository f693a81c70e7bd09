#pragma once

#include "app/items/abstractfilteritem.h"

namespace mtr::app {

// Lens defocus: a blur of radius blur (pixels at full size) whose highlights
// bloom by bloom (0..0.8).
class DefocusFilterItem : public AbstractFilterItem {
public:
  DefocusFilterItem();

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kDefocusFilterItem; }
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

  int blur() const { return m_blur; }
  double bloom() const { return m_bloom; }
  void setBlur(int value) { m_blur = value; }
  void setBloom(double value) { m_bloom = value; }

private:
  int m_blur = 0;
  double m_bloom = 0.0;
};

}  // namespace mtr::app
