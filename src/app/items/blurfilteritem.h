#pragma once

#include "app/items/abstractfilteritem.h"

namespace mtr::app {

// Blurs all four channels with a stack blur of radius blur (pixels at full
// size).
class BlurFilterItem : public AbstractFilterItem {
public:
  BlurFilterItem() = default;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kBlurFilterItem; }
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

  double blur() const { return m_blur; }
  void setBlur(double value) { m_blur = value; }

private:
  double m_blur = 0.0;
};

}  // namespace mtr::app
